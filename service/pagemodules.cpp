/*
 * Binds page-content routines to the page engine by wrapping them in lambdas stored in a shared
 * PageServices object, and adds two file routes to the handler table. The lambdas capture nothing:
 * options, settings and services are looked up at each call, so values set after registration take
 * effect.
 */
#include "service/pagemodules.h"

#include <memory>
#include <string>

#include "core/filelinks.h"
#include "core/pageservices.h"
#include "core/serveroptions.h"
#include "core/startbox.h"
#include "core/statusboard.h"
#include "core/wikifile.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace {

// Falls back to default options while no service object exists; the static keeps the returned
// reference valid.
const ServerOptions& CurrentOptions() {
  static const ServerOptions kNone{};
  const Tvekwebservice* srv = vekwebservice();
  return srv ? srv->options : kNone;
}

// Installation settings read at use, so edits of vekweb.ini show at once.
std::string Setting(std::string_view section, std::string_view key, std::string_view def) {
  // A key that is present but empty also yields the default.
  const IniFile ini(paths::ProgramFolder() / "vekweb.ini");
  const std::string value = ini.ReadString(section, key, std::string(def));
  return value.empty() ? std::string(def) : value;
}

}  // namespace

void RegisterPageModules() {
  auto services = std::make_shared<PageServices>();
  // Starts from a copy of the current services, so fields filled earlier survive and the published
  // object is not altered while in use.
  if (auto current = GetPageServices()) *services = *current;
  services->ExpandTableaus = [](const std::string& text) {
    return ExpandTableaus(text, CurrentOptions());
  };
  services->BuildStartBox = [](WebSession* session) {
    return BuildStartBox(session, Setting("VEKweb", "Kartensuche", kDefaultMapSearch));
  };
  services->InsertCommandInfo = [](const std::string& text, WebSession* session) {
    return InsertCommandInfo(text, session);
  };
  services->replaceuhs = [](const std::string& text, WebSession* session) {
    // Fetched at call time because the service start adds its fields after registration; a
    // captured copy would miss doreadcard.
    const auto current = GetPageServices();
    const bool readcard = current && current->doreadcard;
    // The ini file is read for the token only when card reading is on; otherwise the token is
    // empty.
    const std::string token =
        readcard ? CardReaderToken(Setting("KVK", "TokenVorsatz", kDefaultCardReaderPrefix),
                                   Setting("KVK", "TokenNachsatz", kDefaultCardReaderSuffix))
                 : std::string();
    return replaceuhs(text, session, readcard, token);
  };
  services->ExpandFileTags = [](const std::string& text) {
    const auto current = GetPageServices();
    return ExpandFileTags(text, current ? current->sSecretKey_Files : std::string());
  };
  // Published only once all slots are filled, so no reader gets a half-built object.
  SetPageServices(services);
  Handlers().showwikifile = showwikifile;
  Handlers().showfile = showfile;
}

}  // namespace vek
