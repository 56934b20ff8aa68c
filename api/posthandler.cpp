#include "api/posthandler.h"

#include <mutex>
#include <optional>
#include <vector>
#include <stdexcept>

#include "api/apikonfig.h"
#include "api/jwt.h"
#include "api/jwthandler.h"
#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/telegramsender.h"
#include "platform/text.h"

namespace vek {

namespace {

std::mutex& SendersMutex() {
  static std::mutex m;
  return m;
}

APIEventSenders& Senders() {
  static APIEventSenders senders;
  return senders;
}

APIEventSenders CurrentSenders() {
  std::lock_guard lock(SendersMutex());
  return Senders();
}

// The roles of each event to an operation booked inside the transaction
// (by the announcement's place); none where it goes the whole way after.
using BookedRoles = std::vector<std::optional<std::vector<std::string>>>;

void BookInTransaction(Connection& tx, const APIEventSenders& senders, const Announcements& announcements,
                       BookedRoles& booked) {
  booked.assign(announcements.size(), std::nullopt);
  if (!senders.recordToOperation || !senders.deliverToOperation) return;
  for (std::size_t i = 0; i < announcements.size(); ++i) {
    const Announcement& a = announcements[i];
    if (a.kind == Announcement::Kind::kToOperation) booked[i] = senders.recordToOperation(tx, a.text, a.key);
  }
}

void Announce(const APIEventSenders& senders, const Announcements& announcements, const BookedRoles& booked) {
  for (std::size_t i = 0; i < announcements.size(); ++i) {
    const Announcement& a = announcements[i];
    switch (a.kind) {
      case Announcement::Kind::kTelegram:
        SendTelegram(a.text);
        break;
      case Announcement::Kind::kToOperation:
        if (i < booked.size() && booked[i])
          senders.deliverToOperation(a.text, *booked[i]);
        else if (senders.toOperation)
          senders.toOperation(a.text, a.key);
        break;
      case Announcement::Kind::kBroadcast:
        if (senders.broadcast) senders.broadcast(a.text);
        break;
      case Announcement::Kind::kToUnit:
        if (senders.toUnit) senders.toUnit(a.text, a.key);
        break;
      case Announcement::Kind::kPushNewOperations:
        if (senders.pushNewOperations) senders.pushNewOperations();
        break;
    }
  }
}

}  // namespace

void SetAPIEventSenders(APIEventSenders senders) {
  std::lock_guard lock(SendersMutex());
  Senders() = std::move(senders);
}

bool LargeAPIPostAllowed(std::string_view method, std::string_view target, const http::HeaderList& headers) {
  if (method != "POST" || text::FindNoCase(target, "/api/") == std::string_view::npos) return false;
  // The token the router will take: the Access cookie alone when it is
  // there, else a header, so both carriers have the same body limit.
  http::HeaderList cookies;
  for (const auto& [name, value] : headers)
    if (text::SameTextAscii(name, "Cookie")) http::ParseCookieHeader(value, cookies);
  for (const auto& [name, value] : cookies)
    if (name == kAccessCookie) return VerifyJWT(value) && GetJWTAPI(value);
  for (const auto& [name, value] : headers) {
    std::string_view token;
    if (text::SameTextAscii(name, "JWT")) {
      token = value;
    } else if (text::SameTextAscii(name, "Authorization") && value.size() > 7 &&
               text::SameTextAscii(std::string_view(value).substr(0, 7), "Bearer ")) {
      token = std::string_view(value).substr(7);
    } else {
      continue;
    }
    if (VerifyJWT(token) && GetJWTAPI(token)) return true;
  }
  return false;
}

const std::string& ReadRequestBody(const http::HttpRequest& request) {
  const std::string& body = request.body();
  if (!text::IsValidUtf8(body))
    throw std::runtime_error("Der Inhalt der Anfrage ist kein gültiges UTF-8");
  if (CurrentAPIKonfig().Level == 1) {
    if (text::Utf8Length(body) >= 1000)
      addlogsync("[DEBUG] Incoming JSON: (Daten zu lang für Darstellung im Logfile)");
    else
      addlogsync("[DEBUG] Incoming JSON: " + LogExcerpt(body));
  }
  return body;
}

void HandlePost(http::HttpRequest& request, http::HttpResponse& response, const APICaller& caller,
                std::string_view debugWord, const PostWriter& writer) noexcept {
  try {
    if (CurrentAPIKonfig().Level == 1)
      addlogsync("[DEBUG] " + std::string(debugWord) + " wird verarbeitet");
    Announcements announcements;
    BookedRoles booked;
    const APIEventSenders senders = CurrentSenders();
    {
      // The request's own bytes, not a copy: a writer reads its records
      // from them one at a time.
      const std::string& body = ReadRequestBody(request);
      std::unique_ptr<Connection> con = NewConnection();
      // The whole body is one transaction: every record or none, with the
      // bookkeeping of its events. A run given up for a conflict starts
      // again with an empty list, so only the committed run's
      // announcements go out, after the commit.
      RunTransaction(*con, [&](Connection& tx) {
        announcements.clear();
        writer(tx, body, caller, announcements);
        BookInTransaction(tx, senders, announcements, booked);
      });
    }
    Announce(senders, announcements, booked);
    response.SetStatus(200);
    response.SetText("");
  } catch (const std::exception& e) {
    try {
      addlogsync(std::string("[ERROR] ") + e.what());
      response.SetStatus(500);
      response.SetText("");
    } catch (...) {
    }
  } catch (...) {
    try {
      response.SetStatus(500);
      response.SetText("");
    } catch (...) {
    }
  }
}

void RegisterPostHandler(std::string_view path, std::string_view debugWord, PostWriter writer) {
  SetEndpointHandler(path, [debugWord, writer = std::move(writer)](
                               http::HttpRequest& request, http::HttpResponse& response,
                               const APICaller& caller) {
    HandlePost(request, response, caller, debugWord, writer);
  });
}

}  // namespace vek
