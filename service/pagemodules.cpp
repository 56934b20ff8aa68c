#include "service/pagemodules.h"

#include <memory>

#include "core/pageservices.h"
#include "core/serveroptions.h"
#include "core/startbox.h"
#include "core/statusboard.h"
#include "core/wikifile.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace {

const ServerOptions& CurrentOptions() {
  static const ServerOptions kNone{};
  const Tvekwebservice* srv = vekwebservice();
  return srv ? srv->options : kNone;
}

}  // namespace

void RegisterPageModules() {
  auto services = std::make_shared<PageServices>();
  if (auto current = GetPageServices()) *services = *current;
  services->ExpandTableaus = [](const std::string& text) {
    return ExpandTableaus(text, CurrentOptions());
  };
  services->BuildStartBox = [](WebSession* session) { return BuildStartBox(session); };
  services->InsertCommandInfo = [](const std::string& text, WebSession* session) {
    return InsertCommandInfo(text, session);
  };
  SetPageServices(services);
  Handlers().showwikifile = showwikifile;
}

}  // namespace vek
