// Inside of the HTTP server: the I/O context, the worker pool, the table of
// connections and the WebSocket table. Used by the server's own files only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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

#include "platform/http_server.h"
#include "platform/http_wire.h"
#include "platform/worker_pool.h"

namespace vek::http {

// Every open connection, so that the stop can close them and a full table
// can push out the connection that has waited longest.
class ConnectionBase {
 public:
  // Where an HTTP connection is: waiting for its next request after an
  // answer, reading a request, or with a request in a handler or its answer
  // on the way out.
  enum class Phase { Idle, Reading, Busy };

  explicit ConnectionBase(bool webSocket)
      : webSocket_(webSocket), since_(std::chrono::steady_clock::now().time_since_epoch().count()) {}
  virtual ~ConnectionBase() = default;
  // Closes the socket (from any thread; the work runs on the connection's strand).
  virtual void Abort() = 0;
  // At the stop: a connection without a request in a handler closes at
  // once, the others after their answer (from any thread).
  virtual void Drain() { Abort(); }

  bool webSocket() const { return webSocket_; }
  Phase phase() const { return phase_.load(); }
  // Steady-clock time of the last phase change, in nanoseconds.
  std::int64_t phaseSince() const { return since_.load(); }
  // Chosen to make room; not chosen again. Set and read under the
  // server's connectionsMutex.
  bool evicted = false;

 protected:
  // Returns the phase it had.
  Phase SetPhase(Phase p) {
    since_ = std::chrono::steady_clock::now().time_since_epoch().count();
    return phase_.exchange(p);
  }

 private:
  const bool webSocket_;
  std::atomic<Phase> phase_{Phase::Reading};
  std::atomic<std::int64_t> since_;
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
  AnswerDefaults answerDefaults;
  const std::uint64_t id;  // of this server among all of the process (prepared answers' headers)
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
  std::optional<WorkerPool> workers;
  std::vector<std::thread> ioThreads;
  std::uint16_t boundPort = 0;

  std::mutex lifecycle;  // Start and Stop
  bool started = false;
  bool stopped = false;
  std::atomic<bool> stopping{false};
  std::atomic<bool> draining{false};  // the stop lets answers under way finish
  std::atomic<int> busy{0};           // connections in the phase Busy

  // The shared budget of body bytes; a reservation gives its bytes back
  // when it is destroyed.
  std::atomic<std::uint64_t> bodyBytes{0};
  std::shared_ptr<void> ReserveBody(std::uint64_t bytes);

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
  std::size_t HttpConnectionCount() const;
  std::size_t WebSocketCount() const;  // upgrades under way included
  void AbortAll();
  void DrainAll();
  // True when a new HTTP connection finds no room: the connections that are
  // not on their way out fill the cap.
  bool AtCap() const;
  // At the cap: closes the HTTP connections that have waited longest
  // without being busy (idle ones first), a few at once so that a burst
  // does not walk the table for every connection; false when every one is
  // busy. No reference to a connection is dropped under the table's lock:
  // the last one would run its destructor, which unregisters.
  bool MakeRoom();
  // Lines of the server that a burst would repeat: one a second at most.
  void LogThrottled(std::atomic<std::int64_t>& last, int level, const std::string& text) const;
  mutable std::atomic<std::int64_t> lastCapLog{0};
  mutable std::atomic<std::int64_t> lastWsCapLog{0};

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

  // The table holds no owning references: a connection leaves it in its
  // destructor (Unregister), which must find the lock free.
  mutable std::mutex connectionsMutex;
  std::unordered_map<ConnectionBase*, std::weak_ptr<ConnectionBase>> connections;
  // Changed under connectionsMutex, read without it.
  std::atomic<std::size_t> httpConnections{0};
  std::atomic<std::size_t> evicting{0};  // chosen to make room, not yet gone
  mutable std::mutex wsMutex;
  std::unordered_map<std::string, WsEntry> ws;
};

}  // namespace vek::http
