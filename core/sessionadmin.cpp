#include "core/sessionadmin.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <exception>
#include <stdexcept>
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

constexpr std::string_view kNoSession = "Fehler: Keine Session mit dieser ID aktiv.";

// A random key per process for the handles.
const std::array<unsigned char, 32>& HandleKey() {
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
  for (unsigned i = 0; i < 16 && i < len; ++i) {
    out += kHex[mac[i] >> 4];
    out += kHex[mac[i] & 15];
  }
  return out;
}

void sessiontimerTimer(SessionList& sessions, DbPool* pool) {
  try {
    std::vector<std::pair<std::string, std::string>> active;  // benutzer, funktion
    sessions.ForEach([&](const std::shared_ptr<WebSession>& s) {
      active.emplace_back(s->Value("benutzer"), s->Value("funktion"));
    });
    for (const auto& [benutzer, funktion] : active) {
      ExecSQLByParams(
          "UPDATE LF_FUNKTIONEN SET LAST_ACTIVE = NOW(), USERACTIVE = 1, LAST_USER = :param1 "
          "WHERE FUNKTION = :param2",
          {DbValue(benutzer), DbValue(funktion)}, pool);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler SessionTimer: ") + e.what());
  }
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
  if (LowerAscii(response.text()).find(LowerAscii(kNoSession)) != std::string::npos)
    response.AppendText("<br><br>" + list);
  else
    response.SetText(std::move(list));
}

void DeleteSession(const http::HttpRequest& request, http::HttpResponse& response,
                   SessionList& sessions) {
  const std::string handle = LowerAscii(GetParam("nummer", request));
  std::string id;
  if (!handle.empty()) {
    sessions.ForEach([&](const std::shared_ptr<WebSession>& s) {
      if (id.empty() && SessionHandle(s->id()) == handle) id = s->id();
    });
  }
  if (id.empty() || !sessions.Remove(id)) response.SetText(std::string(kNoSession));
  ShowSessions(request, response, sessions);
}

}  // namespace vek
