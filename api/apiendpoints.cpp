/*
 * Pairs a fixed table of routes with a separate map of handler functions keyed by path. Modules
 * put their functions into the map through SetEndpointHandler, which accepts a path only if the
 * table holds it; the router walks APIEndpoints for a matching row and then asks
 * FindEndpointHandler for the function of that row's path. The map is shared without a lock, so it
 * must be filled before requests are looked up in it. The two info answers are built from the
 * current configuration and the version constant.
 */
#include "api/apiendpoints.h"

#include <map>
#include <stdexcept>

#include "api/apikonfig.h"

namespace vek {

namespace {

using TV = TokenValues;

const std::vector<APIEndpoint>& Table() {
  // The router lower-cases the request path and compares it whole, so a path written here with a
  // capital would never match. A gate must be a key of kSwitches, kStammdatenGate or empty; for
  // another text APIKonfig::Switch raises and the request ends as a 500. Handlers are kept by path
  // alone, so a GET and a POST row with the same path would share one function.
  static const std::vector<APIEndpoint> table = {
      {"GET", "/api/geteinsaetze", "SEinsatz", "getEinsaetze", TV::kOrt},
      {"GET", "/api/getenrfromuuid", "SEinsatz", "getENRfromUUID", TV::kOrt},
      {"GET", "/api/geteinsatzabschluss", "SEAbschl", "getEinsatzAbschl", TV::kOrt},
      {"GET", "/api/getementz", "SEMDisp", "getEMEntz", TV::kNone},
      {"GET", "/api/getemabschnitt", "SEMBesEa", "getEMAbschn", TV::kOrt},
      {"GET", "/api/getembesatzung", "SEMBesEa", "getEMBes", TV::kOrt},
      {"GET", "/api/getembesea", "SEMBesEa", "getEMBesEa", TV::kOrt},
      {"GET", "/api/getemdispo", "SEMDisp", "getEMDISPO", TV::kOrt},
      {"GET", "/api/getrueckmeldungen", "SRueck", "getRueckmeldungen", TV::kOrt},
      {"GET", "/api/geteinsatzverlauf", "SVerlauf", "getEinsatzverlauf", TV::kOrt},
      {"GET", "/api/geteinsatzabschnitte", "SAbschn", "getEinsatzabschnitte", TV::kOrt},
      {"GET", "/api/getmassnahmen", "SMass", "getMassnahmen", TV::kOrt},
      {"GET", "/api/getressourcen", "SRess", "getRessourcen", TV::kOrt},
      {"GET", "/api/getschaeden", "SScha", "getSchaeden", TV::kOrt},
      {"GET", "/api/getpatienten", "SPat", "getPatienten", TV::kOrt},
      {"GET", "/api/getereignisse", "SEreignisse", "getEreignisse", TV::kNone},
      {"GET", "/api/getstatusupdates", "SEMStatus", "getStatusUpdates", TV::kNone},
      {"GET", "/api/getdelupdates", "", "getDelUpdates", TV::kOrt},
      {"GET", "/api/getlagekarte", "SLagekarte", "getLagekarte", TV::kNone},
      {"GET", "/api/getfotos", "SFoto", "getFotos", TV::kOrt},
      {"GET", "/api/getstammdaten", kStammdatenGate, "getStammdaten", TV::kNone},
      {"GET", "/api/getendpoints", "", "getEndpoints", TV::kNone},
      {"GET", "/api/getapiversion", "", "getAPIVersion", TV::kNone},
      {"POST", "/api/posteinsaetze", "REinsatz", "posteinsaetze", TV::kUserOrt},
      {"POST", "/api/posteinsatzabschluss", "REAbschl", "posteinsatzabschluss", TV::kUserOrt},
      {"POST", "/api/postrueckmeldungen", "RRueck", "postrueckmeldungen", TV::kUserOrt},
      {"POST", "/api/posteinsatzverlauf", "RVerlauf", "posteinsatzverlauf", TV::kUserOrt},
      {"POST", "/api/posteinsatzabschnitte", "RAbschn", "posteinsatzabschnitte", TV::kUserOrt},
      {"POST", "/api/postmassnahmen", "RMass", "postmassnahmen", TV::kUserOrt},
      {"POST", "/api/postressourcen", "RRess", "postressourcen", TV::kUserOrt},
      {"POST", "/api/delressourcen", "RRess", "delressourcen", TV::kUserOrt},
      {"POST", "/api/postschaeden", "RScha", "postschaeden", TV::kUserOrt},
      {"POST", "/api/delschaeden", "RScha", "delschaeden", TV::kUserOrt},
      {"POST", "/api/postpatienten", "RPat", "postpatienten", TV::kUserOrt},
      {"POST", "/api/delpatienten", "RPat", "delpatienten", TV::kUserOrt},
      {"POST", "/api/postereignisse", "REreignisse", "postereignisse", TV::kNone},
      {"POST", "/api/dispoem", "REMDisp", "dispoem", TV::kUserOrt},
      {"POST", "/api/postementz", "REMDisp", "postementz", TV::kUserOrt},
      {"POST", "/api/postemabschnitt", "REMBesEa", "postemabschnitt", TV::kUserOrt},
      {"POST", "/api/postembesatzung", "REMBesEa", "postembesatzung", TV::kUserOrt},
      {"POST", "/api/postembesea", "REMBesEa", "postembesea", TV::kUserOrt},
      {"POST", "/api/postlagekarte", "RLagekarte", "postlagekarte", TV::kUser},
      {"POST", "/api/postfoto", "RFoto", "postfoto", TV::kUserOrt},
  };
  return table;
}

// Built on the first call, so it is ready whichever module registers first. The transparent
// std::less<> lets find take a string_view without building a std::string for each request.
std::map<std::string, EndpointHandler, std::less<>>& Slots() {
  static std::map<std::string, EndpointHandler, std::less<>> slots;
  return slots;
}

}  // namespace

const std::vector<APIEndpoint>& APIEndpoints() { return Table(); }

// The path is compared exactly, so it has to be given in lower case as in the table. A second call
// for the same path replaces the earlier handler.
void SetEndpointHandler(std::string_view path, EndpointHandler handler) {
  for (const auto& e : Table())
    if (e.path == path) {
      Slots()[std::string(path)] = std::move(handler);
      return;
    }
  throw std::invalid_argument("Kein Endpoint " + std::string(path));
}

// Returns a reference, so the empty result is a static object that outlives the call. A known path
// without a handler and an unknown path look the same here; the router only asks with paths taken
// from the table.
const EndpointHandler& FindEndpointHandler(std::string_view path) {
  static const EndpointHandler kEmpty;
  const auto& slots = Slots();
  const auto it = slots.find(path);
  return it == slots.end() ? kEmpty : it->second;
}

// With the default switches the text starts {"REinsatz":-1,"REAbschl":-1 and goes on in table
// order. The keys are written without JSON escaping, which holds as long as the names in kSwitches
// contain no quote, backslash or control character.
std::string EndpointsJSON() {
  std::string out = "{";
  for (const auto& [key, on] : CurrentAPIKonfig().Switches()) {
    // A size above 1 means that a pair already follows the opening brace, so the first pair gets
    // no comma.
    if (out.size() > 1) out += ',';
    out += '"' + key + "\":" + (on ? "-1" : "0");
  }
  return out + "}";
}

// The switch list is built inside the handler at each request, so registering before the
// configuration is published still gives the published values.
void RegisterInfoEndpoints() {
  SetEndpointHandler("/api/getendpoints",
                     [](http::HttpRequest&, http::HttpResponse& response, const APICaller&) {
                       response.SetContentType("application/json");
                       response.SetText(EndpointsJSON());
                     });
  SetEndpointHandler("/api/getapiversion",
                     [](http::HttpRequest&, http::HttpResponse& response, const APICaller&) {
                       response.SetContentType("text/plain");
                       response.SetText(std::string(kAPIVersion));
                     });
}

}  // namespace vek
