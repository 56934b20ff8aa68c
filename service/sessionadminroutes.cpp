/*
 * Fills three handler slots with lambdas that pass the call on to the session functions, together
 * with the service's session list.
 */
#include "service/sessionadminroutes.h"

#include "core/sessionadmin.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

void RegisterSessionAdmin() {
  ServiceHandlers& h = Handlers();
  // Service and session list are looked up at each call, so they need not exist at registration;
  // without them nothing is done.
  h.sessiontimerTimer = [] {
    if (Tvekwebservice* svc = vekwebservice()) {
      if (auto sessions = svc->Sessions()) sessiontimerTimer(*sessions);
    }
  };
  h.ShowSessions = [](http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
    if (Tvekwebservice* svc = vekwebservice()) {
      if (auto sessions = svc->Sessions()) ShowSessions(request, response, *sessions);
    }
  };
  h.DeleteSession = [](http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
    if (Tvekwebservice* svc = vekwebservice()) {
      if (auto sessions = svc->Sessions()) DeleteSession(request, response, *sessions);
    }
  };
}

}  // namespace vek
