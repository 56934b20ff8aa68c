/*
 * Connects the login and page functions to the service in both directions. The handler table gets
 * lambdas that forward to them, SiteModuleHooks gets a way back to the table's ShowWiki slot, and
 * SetWebContextSource gets ServiceContext, which builds a fresh context from the service object.
 */
#include "service/sitehandlers.h"

#include "core/loginactions.h"
#include "core/mdlanmeldung.h"
#include "core/sitedispatch.h"
#include "core/webcontext.h"
#include "platform/paths.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace {

// Without a service object only the program folder is set; without an ini, iniFile and readTls
// keep their defaults.
WebContext ServiceContext() {
  WebContext ctx;
  ctx.programFolder = paths::ProgramFolder();
  Tvekwebservice* service = vekwebservice();
  if (!service) return ctx;
  if (service->ini) {
    ctx.iniFile = service->ini->path();
    // Only a login sets the cookie that needs it: read when it asks.
    ctx.readTls = [service] {
      // Either switch is enough; ini is tested again because this runs later than the check above.
      return service->ini && (service->ini->ReadBool("HTTP-Server", "SSL-Proxy", false) ||
                              service->ini->ReadBool("HTTP-Server", "SSL", false));
    };
  }
  ctx.sessions = service->Sessions();
  ctx.regexPassword = service->regex_pw;
  return ctx;
}

}  // namespace

void RegisterSiteHandlers() {
  ServiceHandlers& h = Handlers();
  h.Showsite = [](http::HttpRequest& rq, http::HttpResponse& rs, WebSession* s) { Showsite(rq, rs, s); };
  h.Showsiteintern = [](http::HttpRequest& rq, http::HttpResponse& rs, WebSession* s,
                        const std::string& site, const std::string& message) {
    // Showsiteintern takes site and message first, the slot takes them last.
    Showsiteintern(site, message, rq, rs, s);
  };
  h.Showlagesite = [](http::HttpRequest& rq, http::HttpResponse& rs, WebSession* s) {
    Showlagesite(rq, rs, s);
  };
  h.Showmyeinsatz = [](http::HttpRequest& rq, http::HttpResponse& rs, WebSession* s) {
    Showmyeinsatz(rq, rs, s);
  };
  h.Showexport = [](http::HttpRequest& rq, http::HttpResponse& rs, WebSession* s) {
    Showexport(rq, rs, s);
  };
  h.Login = [](http::HttpRequest& rq, http::HttpResponse& rs) { Login(rq, rs); };
  if (!h.doaction)
    h.doaction = [](http::HttpRequest& rq, http::HttpResponse& rs, WebSession* s) {
      DoLoginAction(rq, rs, s);
    };

  SiteHooks& hooks = SiteModuleHooks();
  hooks.ShowWiki = [](http::HttpRequest& rq, http::HttpResponse& rs, WebSession* s) {
    // The slot is read at each call, so ShowWiki may be filled after this registration.
    CallOr501(Handlers().ShowWiki, "ShowWiki", rs, rq, rs, s);
  };

  SetWebContextSource(&ServiceContext);
}

}  // namespace vek
