// The HTTP(S) and WebSocket server: one listener, HTTP/1.1 with keep-alive,
// plain or with its own TLS. Network I/O runs on a few I/O threads; each
// request's handler runs on a thread of the worker pool and may block (on the
// database, for example). WebSocket upgrades on the same listener pass an
// authentication hook first; their events go to a main loop in order.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {
class MainLoop;
}

namespace vek::http {

class TlsContext;

using RequestHandler = std::function<void(HttpRequest&, HttpResponse&)>;

// A GET or HEAD request as the quick handler sees it, before it is parsed
// into an HttpRequest.
struct QuickRequest {
  std::string_view method;  // "GET" or "HEAD"
  std::string_view target;  // as received, with its query
  // The request as the request handler would get it, made on the first call
  // (a copy of the header fields); a request the quick handler gives back
  // goes on to the worker with this same object.
  std::function<const HttpRequest&()> full;
};
// Runs on the I/O thread, before a GET or HEAD request would go to the
// worker pool; must not block and must be safe on several threads at once.
// True: it has filled the response completely, which goes out as if the
// request handler had filled it. False: the request takes the usual way
// (the response it may have touched is dropped).
using QuickHandler = std::function<bool(const QuickRequest&, HttpResponse&)>;
// Log lines of the server itself (level as in the service log, text).
using ServerLog = std::function<void(int level, const std::string& text)>;

// The request header as the body gate sees it, before the body is read.
struct BodyGateRequest {
  std::string_view method;
  std::string_view target;
  const HeaderList& headers;
  const std::string& peerIp;
  std::uint64_t length;  // announced length; for a chunked body the limit it may reach
};
// True: the request may send a body above smallBodyLimit (up to bodyLimit).
// Runs on the I/O thread; must not block.
using BodyGate = std::function<bool(const BodyGateRequest&)>;

struct HttpServerSettings {
  std::string bindAddress = "0.0.0.0";
  std::uint16_t port = 443;  // 0: a free port, see HttpServer::port()

  unsigned ioThreads = 0;        // 0: one per core the process may run on, at least 2
  unsigned workerThreads = 128;  // handlers running at the same time
  // HTTP connections at once. At the cap a new connection pushes out the
  // one that has waited longest without a request in its handler (idle
  // kept-alive connections first); when every one is busy the new one is
  // closed at once.
  std::size_t maxConnections = 2048;
  // WebSocket connections (and upgrades under way) at once, apart from the
  // HTTP ones; further upgrades are answered 503.
  std::size_t maxWebSockets = 1024;

  // 431 beyond the header limit and for a single field of 64 KiB or more
  // (cookies up to almost 64 KiB pass).
  std::size_t headerLimit = 80 * 1024;
  std::uint64_t bodyLimit = 64ull * 1024 * 1024;    // 413 beyond
  // Bodies above this size are read only when bodyGate admits the request
  // (413 otherwise, before the body is read); without a gate, up to bodyLimit.
  std::uint64_t smallBodyLimit = 1024 * 1024;
  BodyGate bodyGate;
  // Bytes of all bodies being read or handled at once (the announced
  // lengths); a request that would go beyond is answered 503 unread.
  std::uint64_t bodyBudget = 256ull * 1024 * 1024;
  std::size_t webSocketMessageLimit = 16 * 1024 * 1024;
  std::size_t webSocketQueueLimit = 64 * 1024 * 1024;  // unsent bytes before a slow reader is dropped

  // A request header must arrive within headerTimeout (from the connection's
  // start, or from its first byte on a kept-alive connection, which waits
  // up to idleTimeout for it). A body must keep an average of bodyMinRate
  // bytes per second once bodyGrace has passed, and arrive within
  // bodyTimeout; an answer must be taken within writeTimeout.
  std::chrono::milliseconds headerTimeout{10000};
  std::chrono::milliseconds idleTimeout{60000};
  std::chrono::milliseconds bodyGrace{10000};
  std::uint64_t bodyMinRate = 1024;
  std::chrono::milliseconds bodyTimeout{300000};
  std::chrono::milliseconds writeTimeout{300000};
  std::chrono::milliseconds handshakeTimeout{10000};  // TLS and WebSocket handshakes
  // At Stop: requests in their handlers get this long to finish and answer.
  std::chrono::milliseconds drainTimeout{5000};

  // Value of the "Server" header of every answer, unless the handler set
  // its own; empty: no such header.
  std::string serverName = "Server";
  // With own TLS, every answer carries Strict-Transport-Security with this
  // value (empty: none). Every answer carries X-Content-Type-Options nosniff.
  std::string strictTransportSecurity = "max-age=31536000";

  // Answers requests that need no worker (static files); optional.
  QuickHandler quickHandler;

  // Own TLS; null: plain HTTP.
  std::shared_ptr<TlsContext> tls;

  ServerLog log;
};

// How a refused WebSocket upgrade is answered: the status and the body.
struct WebSocketRefusal {
  int status = 401;
  std::string reason;
};

// What a WebSocket connection meets. The connection's Guid identifies it in
// every call and event.
struct WebSocketHooks {
  // Runs before the handshake is accepted, on a worker thread, with the
  // upgrade request and the Guid given to the connection. True admits it;
  // false refuses it with the refusal's status (401 unless the hook says
  // otherwise) and reason as the body. Without a hook every upgrade is
  // refused.
  std::function<bool(const HttpRequest& request, const std::string& guid,
                     WebSocketRefusal& refusal)>
      authenticate;
  // Asked first, on the worker, before authenticate: a text refuses the
  // upgrade with 503, that text as the reason phrase and no body (the
  // channel is switched off). An empty text or no hook: authenticate decides.
  std::function<std::string()> unavailable;
  // The events. A connection gets onConnect once its handshake is accepted,
  // then its messages; every connection the hook admitted gets onDisconnect
  // last (the peer's close code, 1006 when the connection broke or the
  // handshake failed after the hook, 1001 when the server stopped), and
  // onError just before it when it ended through an error.
  std::function<void(const std::string& guid)> onConnect;
  std::function<void(const std::string& guid, const std::string& text)> onMessage;
  std::function<void(const std::string& guid, int closeCode)> onDisconnect;
  std::function<void(const std::string& guid, const std::string& error)> onError;
  // The loop the events run on, in the order they happened. Null: they run
  // on the I/O thread of the connection (must not block).
  MainLoop* eventLoop = nullptr;
};

// A WebSocket connection as listed by the server.
struct WebSocketInfo {
  std::string guid;
  std::string peerIp;
  std::string target;  // the upgrade request's target
  bool open = false;   // the handshake has been accepted
};

class HttpServer {
 public:
  HttpServer(HttpServerSettings settings, RequestHandler handler);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Before Start.
  void SetWebSocketHooks(WebSocketHooks hooks);

  // Binds and listens, starts the I/O and worker threads. Throws
  // std::runtime_error when the address cannot be bound.
  void Start();
  // Closes the listener and every connection, waits for the handlers that
  // run and ends the threads. Nothing is called after it returns, except
  // events already queued to the main loop.
  void Stop();
  bool running() const;
  // The port listened on (the chosen one when the setting was 0).
  std::uint16_t port() const;
  // Open connections (HTTP and WebSocket).
  std::size_t connectionCount() const;

  // WebSocket, from any thread. Send queues a text message to one connection
  // (false when the Guid is unknown); a message to a connection whose
  // handshake is still running goes out once it is accepted.
  bool Send(const std::string& guid, std::string text);
  void Broadcast(const std::string& text);
  // Channels: a connection may belong to named channels.
  bool Subscribe(const std::string& guid, const std::string& channel);
  void BroadcastChannel(const std::string& channel, const std::string& text);
  // Closes the connection with a close frame (code, reason text).
  bool Close(const std::string& guid, int code = 1000, const std::string& reason = {});
  bool HasWebSocket(const std::string& guid) const;
  std::vector<WebSocketInfo> WebSockets() const;

  struct Core;

 private:
  std::unique_ptr<Core> core_;
};

// A new random Guid (version 4) as text: 8-4-4-4-12 upper-case hexadecimal
// digits ("3F2504E0-4F89-41D3-9A0C-0305E82C3301").
std::string NewGuid();

}  // namespace vek::http
