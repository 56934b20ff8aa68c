// The service's handlers of the WebSocket server events: the handshake
// authentication (Bearer header or token in the URL), the welcome event at
// connect, incoming messages, the end of a connection and the keep-alive.
//
// Who is let in: only while the data-exchange interface is on, and only
// with a token that verifies (signature, expiry) and carries the "API"
// claim. A Bearer connection gets a registry entry (user = "sub", role =
// "Ort") and the welcome event; a connection with the token in its URL
// (the target without its first 8 characters, "/?token=") is subscribed
// to its "Ort" channel and receives broadcasts only. A refused handshake
// is answered with HTTP 401 before the upgrade.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "api/wsregistry.h"
#include "platform/http_request.h"
#include "platform/http_server.h"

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
};

class WebSocketEvents {
 public:
  explicit WebSocketEvents(WsEventContext context);

  // The server's authentication hook: with an Authorization header the
  // header path, else the URL path.
  bool Authenticate(const http::HttpRequest& request, const std::string& guid,
                    std::string& reason);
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

  // The hooks for HttpServer::SetWebSocketHooks; events on the given loop.
  http::WebSocketHooks Hooks(MainLoop* eventLoop);

 private:
  bool Debug() const;
  bool Refuse(std::string& reason, const char* text);

  WsEventContext ctx_;
};

// Wires the events into the service's handler table: webSocketHooks and
// tmrKeepAliveTimer, and the token key source (the service's
// sSecretKey_JWT). Call once before the service starts.
void RegisterWebSocketEvents();

}  // namespace vek
