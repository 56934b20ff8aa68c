// Two services on the server's session list: the activity timer (every
// 60 s: the command function of every session is marked active in
// LF_FUNKTIONEN with the time and its last user) and the administrators'
// page that lists the sessions and ends one of them.
//
// Sessions are named on the page by a handle derived from their id (keyed
// SHA-256, truncated), never by the id itself, which is the cookie value.
// Every value on the page is HTML-escaped.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

// The functions of a round per statement (three values each).
inline constexpr std::size_t kFunctionsPerStatement = 500;

// The timer's update: for (benutzer, funktion) of every session, in list
// order, the rows of LF_FUNKTIONEN of that FUNKTION get LAST_ACTIVE now,
// USERACTIVE 1 and LAST_USER the user of the function's last session; one
// statement for up to kFunctionsPerStatement functions. A failed statement
// is logged by the update itself.
void MarkFunctionsActive(const std::vector<std::pair<std::string, std::string>>& active,
                         DbPool* pool = nullptr);

// The timer body: copies benutzer and funktion of every session under the
// list's lock, then marks their functions (MarkFunctionsActive) after
// releasing it.
void sessiontimerTimer(SessionList& sessions, DbPool* pool = nullptr);

// The timer's rounds on a thread of their own, so that the events of the
// main thread never wait for the database.
class SessionTimerThread {
 public:
  SessionTimerThread() = default;
  ~SessionTimerThread() { Stop(); }
  SessionTimerThread(const SessionTimerThread&) = delete;
  SessionTimerThread& operator=(const SessionTimerThread&) = delete;

  // Runs the round on the thread and returns at once; false (the round left
  // out) while the round before still runs, or after Stop.
  bool Start(std::function<void()> round);
  // Waits for a running round.
  void Wait();
  // Waits for a running round; none starts afterwards.
  void Stop();

 private:
  std::mutex mutex_;
  bool busy_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

// The list page ("<h1>Übersicht Sessions</h1>" and one paragraph per
// session); follows the error text when the response already holds it.
void ShowSessions(const http::HttpRequest& request, http::HttpResponse& response,
                  SessionList& sessions);
// Ends the session whose handle is the parameter nummer, then ShowSessions;
// "Fehler: Keine Session mit dieser ID aktiv." when there is none.
void DeleteSession(const http::HttpRequest& request, http::HttpResponse& response,
                   SessionList& sessions);

}  // namespace vek
