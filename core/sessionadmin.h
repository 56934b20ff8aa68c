// Two services on the server's session list: the activity timer (every
// 60 s: the command function of every session is marked active in
// LF_FUNKTIONEN with the time and its last user) and the administrators'
// page that lists the sessions and ends one of them.
//
// Sessions are named on the page by a handle derived from their id (keyed
// SHA-256, truncated), never by the id itself, which is the cookie value.
// Every value on the page is HTML-escaped.
#pragma once

#include <string>
#include <string_view>

namespace vek {

class DbPool;
class SessionList;
namespace http {
class HttpRequest;
class HttpResponse;
}  // namespace http

// The handle of a session id: 32 lower-case hexadecimal digits, the same for
// every letter case of the id, stable for the life of the process.
std::string SessionHandle(std::string_view id);

// The timer body: copies benutzer and funktion of every session under the
// list's lock, then updates LF_FUNKTIONEN once per session after releasing
// it. Failures of an update are logged by the update itself.
void sessiontimerTimer(SessionList& sessions, DbPool* pool = nullptr);

// The list page ("<h1>Übersicht Sessions</h1>" and one paragraph per
// session); follows the error text when the response already holds it.
void ShowSessions(const http::HttpRequest& request, http::HttpResponse& response,
                  SessionList& sessions);
// Ends the session whose handle is the parameter nummer, then ShowSessions;
// "Fehler: Keine Session mit dieser ID aktiv." when there is none.
void DeleteSession(const http::HttpRequest& request, http::HttpResponse& response,
                   SessionList& sessions);

}  // namespace vek
