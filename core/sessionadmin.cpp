/*
 * A timer round collects user and function of the live sessions and writes them to LF_FUNKTIONEN
 * in batches, while SessionTimerThread lets one round run at a time and drops a new one as long as
 * the last is busy. The administrators' page links each session by a keyed hash of its id. A
 * deletion recomputes that hash over the list to find the id, removes the session and then shows
 * the page again, which keeps an error text the deletion left in the response.
 */
#include "core/sessionadmin.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db_helpers.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/sessionlist.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

namespace {

// Also the marker by which ShowSessions recognises an answer it must keep above the list.
constexpr std::string_view kNoSession = "Fehler: Keine Session mit dieser ID aktiv.";
constexpr std::string_view kSessionsPageHead =
    "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Übersicht Sessions</title></head>"
    "<body>";
constexpr std::string_view kSessionsPageFoot = "</body></html>";

// A random key per process for the handles.
const std::array<unsigned char, 32>& HandleKey() {
  // Created once at first use, even with several threads calling. Handles from before a restart
  // match nothing afterwards.
  static const std::array<unsigned char, 32> key = [] {
    std::array<unsigned char, 32> k{};
    if (RAND_bytes(k.data(), static_cast<int>(k.size())) != 1)
      throw std::runtime_error("Kein Zufall für Session-Handles");
    return k;
  }();
  return key;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string SessionHandle(std::string_view id) {
  const std::string lower = LowerAscii(id);
  const auto& key = HandleKey();
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(lower.data()), lower.size(), mac.data(), &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The first 16 of the digest's 32 bytes give the 32 digits.
  for (unsigned i = 0; i < 16 && i < len; ++i) {
    out += kHex[mac[i] >> 4];
    out += kHex[mac[i] & 15];
  }
  return out;
}

void MarkFunctionsActive(const std::vector<std::pair<std::string, std::string>>& active, DbPool* pool) {
  // Each function once, with the user of its last session, in the order of
  // those last sessions.
  std::unordered_map<std::string, std::size_t> lastOf;  // funktion -> index into active
  // Later sessions overwrite earlier ones: for the functions A, B, A the map holds A=2 and B=1, so
  // order becomes 1, 2 (B before A).
  for (std::size_t i = 0; i < active.size(); ++i) lastOf[active[i].second] = i;
  std::vector<std::size_t> order;
  order.reserve(lastOf.size());
  for (std::size_t i = 0; i < active.size(); ++i)
    if (lastOf[active[i].second] == i) order.push_back(i);
  // Names the database takes for equal (letter case) may still stand
  // apart here: the statements run in list order and each one's CASE asks
  // the later sessions first, so the later session gives LAST_USER as it
  // would with one update per session.
  for (std::size_t begin = 0; begin < order.size(); begin += kFunctionsPerStatement) {
    const std::size_t end = std::min(order.size(), begin + kFunctionsPerStatement);
    std::string sql = "UPDATE LF_FUNKTIONEN SET LAST_ACTIVE = NOW(), USERACTIVE = 1, LAST_USER = CASE FUNKTION";
    std::vector<DbValue> values;
    values.reserve(3 * (end - begin));
    // The value is stored before its number is taken, so the first marker is :param1 and numbers
    // follow the order of values.
    auto marker = [&](const std::string& value) {
      values.emplace_back(value);
      return " :param" + std::to_string(values.size());
    };
    // Counts from end - 1 down to begin without the unsigned index passing below zero. CASE takes
    // the first WHEN that matches, hence the later session.
    for (std::size_t k = end; k-- > begin;) {
      const auto& [benutzer, funktion] = active[order[k]];
      sql += " WHEN" + marker(funktion);
      sql += " THEN" + marker(benutzer);
    }
    sql += " END WHERE FUNKTION IN (";
    // Each function is bound a second time here: with two functions, CASE uses :param1 to :param4
    // and IN uses :param5 and :param6. The list limits the update to functions the CASE knows;
    // others would get NULL as LAST_USER.
    for (std::size_t k = begin; k < end; ++k) {
      if (k > begin) sql += ',';
      sql += marker(active[order[k]].second);
    }
    sql += ')';
    ExecSQLByParams(sql, values, pool);
  }
}

void sessiontimerTimer(SessionList& sessions, DbPool* pool) {
  try {
    std::vector<std::pair<std::string, std::string>> active;  // benutzer, funktion
    // ForEach drops expired sessions first, so their functions are not marked.
    sessions.ForEach([&](const std::shared_ptr<WebSession>& s) {
      active.emplace_back(s->Value("benutzer"), s->Value("funktion"));
    });
    MarkFunctionsActive(active, pool);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler SessionTimer: ") + e.what());
  }
}

bool SessionTimerThread::Start(std::function<void()> round) {
  std::lock_guard lock(mutex_);
  if (busy_ || stopped_) return false;
  // Joining under the lock cannot block for long: busy_ is false, so the old thread has finished
  // its last locked step. Assigning to a thread still joinable would end the process.
  if (thread_.joinable()) thread_.join();  // the round before has ended
  busy_ = true;
  thread_ = std::thread([this, round = std::move(round)] {
    // An exception leaving the thread function would end the process; swallowed here, it also lets
    // busy_ be cleared for the next round.
    try {
      round();
    } catch (...) {
    }
    std::lock_guard done(mutex_);
    busy_ = false;
  });
  return true;
}

void SessionTimerThread::Wait() {
  std::thread running;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock but joined outside it, because the running round needs the mutex to
    // clear busy_ and would otherwise deadlock with the join.
    running = std::move(thread_);
  }
  if (running.joinable()) running.join();
}

void SessionTimerThread::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set before waiting, so no Start can slip in a new round behind the join.
    stopped_ = true;
  }
  Wait();
}

void ShowSessions(const http::HttpRequest& /*request*/, http::HttpResponse& response,
                  SessionList& sessions) {
  std::string list = "<h1>Übersicht Sessions</h1>";
  sessions.ForEach([&](const std::shared_ptr<WebSession>& s) {
    list += "<p>";
    list += "<b>" + HtmlEscape(s->Value("benutzer"), false) + " (" +
            HtmlEscape(s->Value("funktion"), false) + ")</b>";
    list += "  -  ";
    list += "IP: " + HtmlEscape(s->ip(), false);
    list += "  -   ";
    list += "Zuletzt aktiv: " + HtmlEscape(s->Value("lastmessage"), false);
    list += "  -  ";
    list += "<a href=\"service.html?sessionadmin=delete&nummer=" + SessionHandle(s->id()) +
            "\">Löschen</a>";
  });
  // Earlier response text survives only if it holds the error; anything else is replaced by the
  // list.
  std::string text = LowerAscii(response.text()).find(LowerAscii(kNoSession)) != std::string::npos
                         ? response.text() + "<br><br>" + list
                         : std::move(list);
  // A page of its own: the document around it names its language and title.
  response.SetText(std::string(kSessionsPageHead) + text + std::string(kSessionsPageFoot));
}

void DeleteSession(const http::HttpRequest& request, http::HttpResponse& response,
                   SessionList& sessions) {
  const std::string handle = LowerAscii(GetParam("nummer", request));
  std::string id;
  if (!handle.empty()) {
    // The walk cannot be broken off, so the empty check keeps the first match.
    sessions.ForEach([&](const std::shared_ptr<WebSession>& s) {
      if (id.empty() && SessionHandle(s->id()) == handle) id = s->id();
    });
  }
  // The session may end between the walk and Remove; that gives the same error as an unknown
  // handle.
  if (id.empty() || !sessions.Remove(id)) response.SetText(std::string(kNoSession));
  ShowSessions(request, response, sessions);
}

}  // namespace vek
