/*
 * Writers for operations, their closing and the map layers. Each one passes the body to a function
 * that works on the transaction's connection, takes back what was changed, and turns that into
 * announcements, which HandlePost sends only after the commit. RegisterPostEndpoints binds the
 * writers to their paths and also registers the record and unit endpoints, so one call fills the
 * table for all three groups.
 */
#include "api/postendpoints.h"

#include "api/apikonfig.h"
#include "api/inboundeinsaetze.h"
#include "api/lagekartelayer.h"
#include "api/mastertelegram.h"
#include "api/postendpoints_units.h"
#include "api/posthandler.h"
#include "api/wsregistry.h"
#include "core/logfile.h"
#include "core/logtext.h"

namespace vek {

namespace {

using Kind = Announcement::Kind;

void PostEinsaetze(Connection& con, const std::string& body, const APICaller& caller,
                   Announcements& out) {
  // Local to the writer, so a run repeated after a conflict starts with empty lists and announces
  // nothing twice.
  std::vector<std::string> telegrams;
  std::vector<OperationEvent> events;
  UpsertEinsaetze(con, body, telegrams, events, caller.user, caller.ort);
  for (const std::string& t : telegrams) out.push_back({Kind::kTelegram, MasterTelegram(t), {}});
  // The event's text and operation are moved out; events is not read again after this loop.
  for (OperationEvent& e : events) out.push_back({Kind::kToOperation, std::move(e.text), std::move(e.operation)});
}

void PostEinsatzabschluss(Connection& con, const std::string& body, const APICaller& caller,
                          Announcements& out) {
  std::vector<std::string> numbers;
  CloseEinsaetze(con, body, numbers, caller.user, caller.ort,
                 CurrentAPIKonfig().Switch("EinsatzAbschlussRes"));
  for (const std::string& n : numbers) {
    // Number 4711 gives "EINSATZ|UPDATE|4711|ABSCHL|API_MASTER", followed by its event, which goes
    // to the connections that operation 4711 is released to.
    out.push_back({Kind::kTelegram, "EINSATZ|UPDATE|" + n + "|ABSCHL|API_MASTER", {}});
    out.push_back({Kind::kToOperation, BuildWSEvent("EINSATZ", "ABSCHL", n, caller.user, ""), n});
  }
}

void PostLagekarte(Connection& con, const std::string& body, const APICaller& caller,
                   Announcements& out) {
  // Runs inside the transaction, so a repeated run logs the excerpt again.
  if (CurrentAPIKonfig().Level == 1) addlogsync("[DEBUG] " + LogExcerpt(body));
  std::vector<std::string> layers;
  SaveLagekarteLayer(con, body, caller.user, layers);
  // Goes out once per body, even when no layer id came back; the loop then adds one telegram per
  // id.
  out.push_back({Kind::kTelegram, "UPDATE|LAGEKARTE|API_MASTER", {}});
  for (const std::string& id : layers)
    out.push_back({Kind::kTelegram, "MAP|UPDATE|LAYER|" + id + "|API_MASTER", {}});
  out.push_back({Kind::kBroadcast, BuildWSEvent("LAGEKARTE", "LAYER", "0", caller.user, ""), {}});
}

}  // namespace

void RegisterPostEndpoints() {
  RegisterPostHandler("/api/posteinsaetze", "IncomingEinsatz", PostEinsaetze);
  RegisterPostHandler("/api/posteinsatzabschluss", "Einsatzabschluss", PostEinsatzabschluss);
  RegisterPostHandler("/api/postlagekarte", "IncomingLagekarte", PostLagekarte);
  RegisterRecordPostEndpoints();
  RegisterUnitPostEndpoints();
}

}  // namespace vek
