// The common road of the interface's POST endpoints: the body read as UTF-8
// text, one writer on one pooled connection inside one transaction
// (RunTransaction: run again on a deadlock or a failed certification), then,
// after the commit, the announcements the writer handed back, in order
// (telegrams to the central server, events to the WebSocket channel); 200
// without a body. Any failure is logged "[ERROR] " + its message and
// answered 500 without a body; nothing of the body is stored and nothing is
// announced.
//
// A writer skips a record by leaving it out (no row, no announcement) and
// fails the body by raising: InboundError for a refusal, DbError from the
// database. It may run several times for one request, so it writes only
// through the connection it is given and puts everything that leaves the
// process into its Announcements.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/apiendpoints.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

class Connection;

// The body checked to be UTF-8, where it lies in the request (valid as long
// as the request); at the interface's debug level 1 logged as
// "[DEBUG] Incoming JSON: " + text (or the note that it is too long for the
// log from 1000 characters on). Raises std::runtime_error for a body that
// is not valid UTF-8.
const std::string& ReadRequestBody(const http::HttpRequest& request);

struct Announcement {
  // kPushNewOperations: the pending releases (text and key unused); a
  // failure of it fails the request.
  enum class Kind { kTelegram, kToOperation, kBroadcast, kToUnit, kPushNewOperations };
  Kind kind;
  std::string text;  // the telegram or the event
  std::string key;   // the operation of kToOperation, the call sign of kToUnit
};
using Announcements = std::vector<Announcement>;

// How the handlers' events reach the WebSocket channel: to the connections
// the operation is released to, to every connection, to those concerned by
// a unit, and the push of pending releases. Set by the service at start; an
// empty sender drops its events.
struct APIEventSenders {
  std::function<void(const std::string& event, const std::string& operation)> toOperation;
  std::function<void(const std::string& event)> broadcast;
  std::function<void(const std::string& event, const std::string& callSign)> toUnit;
  std::function<void()> pushNewOperations;
  // When both are set, an event to an operation is booked inside the
  // body's transaction (the releases read, push stamp, log rows: the roles
  // given back) and delivered to those roles after the commit, in place of
  // toOperation.
  std::function<std::vector<std::string>(Connection& con, const std::string& event,
                                         const std::string& operation)>
      recordToOperation;
  std::function<void(const std::string& event, const std::vector<std::string>& roles)> deliverToOperation;
};
void SetAPIEventSenders(APIEventSenders senders);

// Runs inside the body's transaction; out is empty at each run.
using PostWriter = std::function<void(Connection& con, const std::string& body,
                                      const APICaller& caller, Announcements& out)>;

// True for a POST under /api whose header carrier (JWT, or Authorization:
// Bearer) holds a valid token with the API claim: such a request may send a
// body above the server's small-body limit (a map layer of up to 2,000,000
// characters). Cheap and non-blocking (a signature check).
bool LargeAPIPostAllowed(std::string_view method, std::string_view target, const http::HeaderList& headers);

// "[DEBUG] " + debugWord + " wird verarbeitet" at debug level 1, then the
// road above.
void HandlePost(http::HttpRequest& request, http::HttpResponse& response, const APICaller& caller,
                std::string_view debugWord, const PostWriter& writer) noexcept;

// Sets the endpoint's handler to HandlePost with the debug word and writer.
void RegisterPostHandler(std::string_view path, std::string_view debugWord, PostWriter writer);

}  // namespace vek
