#include "service/apimodule.h"

#include "api/apikonfig.h"
#include "api/initapi.h"
#include "api/jwthandler.h"
#include "platform/paths.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

void RegisterAPIModule() {
  ServiceHandlers& h = Handlers();
  h.initAPI = [] {
    Tvekwebservice* svc = vekwebservice();
    InitAPIContext ctx;
    ctx.folder = paths::ProgramFolder();
    ctx.stammdaten = svc && svc->bStammdaten;
    if (svc) ctx.startKeepAlive = [svc](std::chrono::milliseconds ms) { svc->StartKeepAlive(ms); };
    initAPI(ctx);
  };
  h.apiDebugLevel = [] { return CurrentAPIKonfig().Level; };
  h.jwtHandler = [](http::HttpRequest& request, http::HttpResponse& response) {
    jwtHandler(request, response);
  };
}

}  // namespace vek
