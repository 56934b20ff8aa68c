#include "service/apimodule.h"

#include "api/apiendpoints.h"
#include "api/apikonfig.h"
#include "api/apirouter.h"
#include "api/initapi.h"
#include "api/jwthandler.h"
#include "api/postendpoints.h"
#include "platform/paths.h"
#include "service/crosssite.h"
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
  RegisterPostEndpoints();
}

}  // namespace vek
