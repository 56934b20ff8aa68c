// The routes of the service that other modules answer: site dispatch, login,
// actions, wiki, file links, reports, operation export, session
// administration and the data-exchange interface (REST, tokens, WebSocket
// channel, single sign-on, data.json). The dispatcher and the service start
// call them through this table; each module fills its slots once, before
// the service starts (vekweb_main does it), and they are only read after.
//
// A slot that is still empty answers 501 with the text "<name> ist noch
// nicht verfügbar." and logs "<name> noch nicht verfügbar." (CallOr501).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/notavailable.h"
#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "platform/http_server.h"

namespace vek {

// A handler of a logged-in request (the session may be null where the
// caller says so: the export runs without one).
using SessionHandler = std::function<void(http::HttpRequest& request, http::HttpResponse& response,
                                          WebSession* session)>;
// A handler that runs before a session exists (login, tokens, REST).
using PlainHandler = std::function<void(http::HttpRequest& request, http::HttpResponse& response)>;
// A handler of a road chosen by the working path (the path without the
// service's URL token), which it is given.
using PathHandler = std::function<void(http::HttpRequest& request, http::HttpResponse& response,
                                       const std::string& workingPath)>;
// Renders a named site with a message into the response.
using SiteHandler =
    std::function<void(http::HttpRequest& request, http::HttpResponse& response,
                       WebSession* session, const std::string& site, const std::string& message)>;

struct ServiceHandlers {
  // Site dispatch.
  SessionHandler Showsite;       // showsite / ajax
  SiteHandler Showsiteintern;    // a site by name ("start")
  SessionHandler Showlagesite;   // showlagesite / ajaxlage
  SessionHandler Showmyeinsatz;  // logged-in user logging in again with showmyeinsatz
  SessionHandler Showexport;     // export=..., authenticates by its own parameters
  // Login and actions.
  PlainHandler Login;       // action=anmelden without a session
  SessionHandler doaction;  // action=...
  // Wiki.
  SessionHandler ShowWiki;
  SessionHandler EditWiki;
  SessionHandler ShowWikiDialog;  // wikidlg.html
  SessionHandler showwikifile;    // wikifile
  // File links, reports, operation export.
  SessionHandler showfile;       // openfile
  SessionHandler Makereport;     // report.pdf
  SessionHandler EinsatzExport;  // einsatzexport
  SessionHandler EinsatzFoto;    // einsatzfoto.jpg
  // Session administration.
  SessionHandler ShowSessions;
  SessionHandler DeleteSession;

  // Data-exchange interface.
  PlainHandler jwtHandler;        // /jwt...
  PathHandler apiHandler;         // /api... while the interface is on
  PlainHandler ExternalJWTLogin;  // action=auth without a session
  SessionHandler DoJSONExport;    // data.json
  // Called once by the start when [API] Aktiv is on (service thread).
  std::function<void()> initAPI;
  // Called by the stop, before the timers and the telegram link end: ends
  // what the interface's start still does in the background.
  std::function<void()> stopAPI;
  // Received telegrams (and those sent while the link is down), while the
  // interface is on.
  std::function<void(const std::string& telegram)> TranslateTelegram;
  // After each connect of the telegram link, while the interface is on.
  std::function<void()> SubscribeEMStatus;
  // A message a WebSocket client sent (its Guid, the text); main loop.
  std::function<void(const std::string& guid, const std::string& text)> ProcessWSMessage;
  // The interface's debug level ([Debug] Level of vekapi.ini), read after initAPI.
  std::function<int()> apiDebugLevel;
  // The WebSocket event handlers bound to the server at start; empty: every
  // WebSocket upgrade is refused.
  std::function<http::WebSocketHooks()> webSocketHooks;

  // Timer bodies (main loop): the session activity every 60 s and the
  // WebSocket keep-alive once the interface has started it.
  std::function<void()> sessiontimerTimer;
  std::function<void()> tmrKeepAliveTimer;
  // The check of the WebSocket users' accounts and its interval (read after
  // initAPI); the timer runs while the interface is on.
  std::function<void()> tmrWsAccountsTimer;
  std::function<std::chrono::milliseconds()> wsAccountsInterval;
};

// The one table of the process.
ServiceHandlers& Handlers();

// AnswerNotAvailable (core/notavailable.h) answers 501 for a route whose
// module is not there yet.

// Calls the slot, or answers 501 when it is empty.
template <class Slot, class... Args>
void CallOr501(const Slot& slot, std::string_view name, http::HttpResponse& response,
               Args&&... args) {
  if (slot)
    slot(std::forward<Args>(args)...);
  else
    AnswerNotAvailable(name, response);
}

}  // namespace vek
