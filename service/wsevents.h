// The service's handlers of the WebSocket server events: the handshake
// authentication (Bearer header or token in the URL), the welcome event at
// connect, incoming messages, the end of a connection and the keep-alive.
//
// Who is let in: only while the data-exchange interface is on, only with
// the service's URL token in the target when one is set (as every request),
// and only with a token that verifies (signature, expiry) and carries the
// "API" claim. A Bearer connection gets a registry entry (user = "sub",
// role = "Ort") and the welcome event, at most connectionsPerUser of one
// user at once (beyond: 503); a connection with the token in its URL (the
// target, without the URL token, without its first 8 characters,
// "/?token=") is subscribed to its "Ort" channel and receives broadcasts
// only: its messages are not processed. It is a listener of the registry,
// counted with the Bearer connections of its token's user. A refused
// handshake is answered before the upgrade (401, or 503 for a user's
// connections beyond the limit).
//
// Inbound messages: the messages of one user are taken at a rate (a token
// bucket; beyond it they are refused, logged once a second at most); one
// above messageLimit bytes is refused with a log line; the others wait in
// the inbox and are worked off one at a time on the event loop, the
// connections taking turns. What waits is bounded in bytes per connection
// and per user: a connection whose message goes beyond is closed (code
// 1008, one log line) and takes no more. Every accountsInterval the
// connected users' accounts are read again (one statement) and the
// connections of a user that is gone, lost the interface right or changed
// role, and those with an expired token in their URL, are closed (code
// 1008, a log line).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/wsaccounts.h"
#include "api/wsregistry.h"
#include "platform/http_request.h"
#include "platform/http_server.h"
#include "service/wsinbox.h"
#include "service/wsrate.h"

namespace vek {

class MainLoop;

struct WsEventContext {
  // bAPI of the service.
  std::function<bool()> apiActive;
  // The interface's debug level; detail lines only at 1. Empty: 0.
  std::function<int()> debugLevel;
  // The server for targeted sends and channels (may give null).
  std::function<std::shared_ptr<http::HttpServer>()> server;
  WsRegistry* registry = nullptr;
  // ProcessWSMessage of the interface (guid, text); empty: messages are dropped.
  std::function<void(const std::string& guid, const std::string& text)> processMessage;
  // BroadcastWS of the interface; empty: the server's broadcast.
  std::function<void(const std::string& text)> broadcast;
  // The service's URL token; empty (or no function): none.
  std::function<std::string()> urlToken;
  // Bearer connections of one user at once; 0 (or no function): no limit.
  std::function<std::size_t()> connectionsPerUser;
  // The longest inbound message in bytes; 0 (or no function): no limit.
  std::function<std::size_t()> messageLimit;
  // Bytes waiting per connection and per user; no function: no budget.
  std::function<WsInbox::Budget()> inboxBudget;
  // Messages taken per user; no function: no limit.
  std::function<WsRate::Limit()> rateLimit;
  // Queues work on the event loop; empty: the inbox is worked off at once.
  std::function<void(std::function<void()>)> post;
  // The account check (StaleConnections of the interface); empty: none.
  std::function<std::vector<StaleConnection>(const std::vector<WsRegistry::Account>&, long long now)>
      staleConnections;
};

// The close code of a connection whose account no longer admits it, and
// of one that sent more than may wait.
inline constexpr int kAccountCloseCode = 1008;

class WebSocketEvents {
 public:
  explicit WebSocketEvents(WsEventContext context);

  // The server's authentication hook: with an Authorization header the
  // header path, else the URL path.
  bool Authenticate(const http::HttpRequest& request, const std::string& guid,
                    http::WebSocketRefusal& refusal);
  bool WebSocketHTTPServerUnknownAuthentication(const std::string& guid,
                                                const std::string& authType,
                                                const std::string& authData, std::string& reason);
  bool WebSocketHTTPServerAuthentication(const std::string& guid, const std::string& url,
                                         std::string& reason);
  void WebSocketHTTPServerConnect(const std::string& guid);
  void WebSocketHTTPServerMessage(const std::string& guid, const std::string& text);
  void WebSocketHTTPServerDisconnect(const std::string& guid, int closeCode);
  void WebSocketHTTPServerError(const std::string& guid, const std::string& error);
  void WebSocketHTTPServerException(const std::string& guid, const std::string& message);
  // Sends the keep-alive text "2" to every connection.
  void tmrKeepAliveTimer();
  // The account check of the connected users (timer, event loop).
  void tmrAccountsTimer();

  // The hooks for HttpServer::SetWebSocketHooks; events on the given loop.
  // Each call begins a run: the inbox starts empty.
  http::WebSocketHooks Hooks(MainLoop* eventLoop);

 private:
  bool Debug() const;
  bool Refuse(std::string& reason, const char* text);
  // The user's connections beyond the limit: logged and refused.
  bool TooMany(const std::string& user, std::size_t limit, std::string& reason);
  // Works off one message of the inbox, then queues itself again; false
  // when none waited.
  bool WorkOff();
  // The end of a connection: its registry entry goes, once the messages it
  // sent before are worked off.
  void Ended(const std::string& guid);
  // The rate of the connection's user; false (and logged) beyond it.
  bool WithinRate(const std::string& guid, const std::string& user);
  // The message into the inbox; a connection beyond its bytes is closed.
  void Queue(const std::string& guid, const std::string& user, const std::string& text);

  WsEventContext ctx_;
  WsInbox inbox_;
  WsRate rate_;
};

// Wires the events into the service's handler table: webSocketHooks,
// tmrKeepAliveTimer and tmrWsAccountsTimer, and the token key source (the
// service's sSecretKey_JWT). Call once before the service starts.
void RegisterWebSocketEvents();

}  // namespace vek
