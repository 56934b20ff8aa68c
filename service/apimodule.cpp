#include "service/apimodule.h"

#include "api/apiendpoints.h"
#include "api/apikonfig.h"
#include "api/apirouter.h"
#include "api/getendpoints.h"
#include "api/initapi.h"
#include "api/jwthandler.h"
#include "api/postendpoints.h"
#include "api/posthandler.h"
#include "api/telegramtranslate.h"
#include "api/wsmessage.h"
#include "api/wssenders.h"
#include "platform/paths.h"
#include "service/crosssite.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

void RegisterAPIModule() {
  ServiceHandlers& h = Handlers();
  // A start without the database finishes the interface once it is back.
  static APIStartRetry retry;
  h.initAPI = [] {
    Tvekwebservice* svc = vekwebservice();
    InitAPIContext ctx;
    ctx.folder = paths::ProgramFolder();
    ctx.stammdaten = svc && svc->bStammdaten;
    if (svc) ctx.startKeepAlive = [svc](std::chrono::milliseconds ms) { svc->StartKeepAlive(ms); };
    if (initAPI(ctx) == APIStart::kWithoutDatabase) retry.Start(ctx, kAPIStartRetryInterval);
  };
  h.stopAPI = [] { retry.Stop(); };
  h.apiDebugLevel = [] { return CurrentAPIKonfig().Level; };
  h.TranslateTelegram = [](const std::string& telegram) { TranslateTelegram(telegram); };
  h.SubscribeEMStatus = [] { SubscribeEMStatus(); };
  h.ProcessWSMessage = [](const std::string& guid, const std::string& text) { ProcessWSMessage(guid, text); };
  WsSink sink;
  sink.send = [](const std::string& guid, const std::string& text) {
    Tvekwebservice* svc = vekwebservice();
    auto server = svc ? svc->Server() : nullptr;
    return server && server->Send(guid, text);
  };
  sink.broadcast = [](const std::string& text) {
    Tvekwebservice* svc = vekwebservice();
    if (auto server = svc ? svc->Server() : nullptr) server->Broadcast(text);
  };
  SetWsSink(std::move(sink));
  SetAPIEventSenders({[](const std::string& event, const std::string& operation) {
                        SendWSToOperation(event, operation);
                      },
                      [](const std::string& event) { BroadcastWS(event); },
                      [](const std::string& event, const std::string& callSign) { SendWSToUnit(event, callSign); },
                      [] { PushNewOperations(); },
                      [](Connection& con, const std::string& event, const std::string& operation) {
                        return RecordWSToOperation(con, event, operation);
                      },
                      [](const std::string& event, const std::vector<std::string>& roles) {
                        DeliverWSToOperation(event, roles);
                      }});
  h.jwtHandler = [](http::HttpRequest& request, http::HttpResponse& response) {
    jwtHandler(request, response);
  };
  h.apiHandler = [](http::HttpRequest& request, http::HttpResponse& response,
                    const std::string& workingPath) {
    Tvekwebservice* svc = vekwebservice();
    APIRequestContext ctx;
    ctx.workingPath = workingPath;
    ctx.stammdaten = svc && svc->bStammdaten;
    ctx.folder = paths::ProgramFolder();
    ctx.foreignOrigin = [](const http::HttpRequest& r) { return crosssite::ForeignOrigin(r); };
    ctx.foreignRefusal = crosssite::kRefusalMessage;
    apiHandler(request, response, ctx);
  };
  RegisterInfoEndpoints();
  RegisterGetEndpoints();
  RegisterPostEndpoints();
}

}  // namespace vek
