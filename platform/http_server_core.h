// Inside of the HTTP server: the I/O context, the worker pool, the table of
// connections and the WebSocket table. Used by the server's own files only.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "platform/http_server.h"

namespace vek::http {

// Every open connection, so that the stop can close them.
class ConnectionBase {
 public:
  virtual ~ConnectionBase() = default;
  // Closes the socket (from any thread; the work runs on the connection's strand).
  virtual void Abort() = 0;
};

// An upgraded WebSocket connection as the table sees it.
class WsBase {
 public:
  virtual ~WsBase() = default;
  virtual void Send(std::shared_ptr<const std::string> text) = 0;
  virtual void Close(int code, std::string reason) = 0;
};

struct HttpServer::Core {
  Core(HttpServerSettings s, RequestHandler h);
  ~Core();

  HttpServerSettings settings;
  RequestHandler handler;
  WebSocketHooks hooks;

  // One I/O context per I/O thread, each with its own reactor, so the
  // threads share no queue; connections go to them in turn. The listener
  // has a context and thread of its own, so that accepting never waits
  // behind a busy connection.
  std::vector<std::unique_ptr<boost::asio::io_context>> iocs;
  std::unique_ptr<boost::asio::io_context> listenerIoc;
  std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
  std::size_t nextIoc = 0;  // on the listener's strand
  std::optional<boost::asio::ip::tcp::acceptor> acceptor;
  std::optional<boost::asio::steady_timer> acceptRetry;
  std::optional<boost::asio::thread_pool> workers;
  std::vector<std::thread> ioThreads;
  std::uint16_t boundPort = 0;

  std::mutex lifecycle;  // Start and Stop
  bool started = false;
  bool stopped = false;
  std::atomic<bool> stopping{false};

  void Start();
  void Stop();
  void Log(int level, const std::string& text) const;

  // Accepting.
  void DoAccept();
  void OnAccept(const boost::system::error_code& ec, boost::asio::ip::tcp::socket socket);

  // The table of connections.
  void Register(const std::shared_ptr<ConnectionBase>& c);
  void Unregister(ConnectionBase* c);
  std::size_t ConnectionCount() const;
  void AbortAll();

  // Runs an event of a WebSocket connection on the event loop, or at once.
  void PostEvent(std::function<void()> fn);

  // The WebSocket table. An entry exists from the upgrade request (before the
  // authentication hook runs) to the end of the connection.
  struct WsEntry {
    std::weak_ptr<WsBase> connection;
    std::string peerIp;
    std::string target;
    bool open = false;
    std::set<std::string> channels;
    std::vector<std::shared_ptr<const std::string>> pending;  // sent before the connection exists
  };
  void AddWs(const std::string& guid, const std::string& peerIp, const std::string& target);
  void AttachWs(const std::string& guid, const std::shared_ptr<WsBase>& connection);
  void MarkWsOpen(const std::string& guid);
  void RemoveWs(const std::string& guid);
  bool SendWs(const std::string& guid, std::shared_ptr<const std::string> text);
  // Sends to the open connections (of one channel when channel is given).
  void BroadcastWs(const std::string* channel, const std::string& text);

  mutable std::mutex connectionsMutex;
  std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> connections;
  mutable std::mutex wsMutex;
  std::unordered_map<std::string, WsEntry> ws;
};

}  // namespace vek::http
