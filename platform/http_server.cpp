#include "platform/http_server.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <stdexcept>

#include <openssl/rand.h>

#include "platform/http_connection.h"
#include "platform/mainloop.h"
#include "platform/tls_context.h"

namespace vek::http {

std::string NewGuid() {
  unsigned char b[16];
  if (RAND_bytes(b, sizeof b) != 1) throw std::runtime_error("Zufallsquelle nicht verfügbar");
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

// ---------------------------------------------------------------------------
// Core

namespace {
std::atomic<std::uint64_t> lastServerId{0};

// The cores this process may run on (taskset, cgroup cpusets), not those of
// the machine: more I/O threads than that only take turns on the same cores,
// and a request waits behind the others' time slices.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::thread::hardware_concurrency();
}
}  // namespace

HttpServer::Core::Core(HttpServerSettings s, RequestHandler h)
    : settings(std::move(s)), id(++lastServerId), handler(std::move(h)) {
  answerDefaults.serverName = settings.serverName;
  if (settings.tls) answerDefaults.strictTransportSecurity = settings.strictTransportSecurity;
  unsigned count = settings.ioThreads;
  if (count == 0) {
    // One per core, as a web server with a worker process per core has:
    // a machine busy with other work shares its cores out by threads, and
    // fewer I/O threads than cores leave the connections a smaller share.
    const unsigned cores = UsableCores();
    count = cores < 2 ? 2 : cores;
  }
  for (unsigned i = 0; i < count; ++i) iocs.push_back(std::make_unique<net::io_context>(1));
  listenerIoc = std::make_unique<net::io_context>(1);
}

HttpServer::Core::~Core() {
  Stop();
  // Handlers still held by the pool or the I/O context own connections;
  // they go while the tables they unregister from still exist.
  workers.reset();
  acceptRetry.reset();
  acceptor.reset();
  // The listener's context first: a pending accept holds a socket of another.
  listenerIoc.reset();
  for (auto& ioc : iocs) ioc.reset();
  iocs.clear();
}

void HttpServer::Core::Log(int level, const std::string& text) const {
  if (settings.log) {
    try {
      settings.log(level, text);
    } catch (...) {
    }
  }
}

void HttpServer::Core::Start() {
  std::lock_guard lock(lifecycle);
  if (started) throw std::logic_error("HTTP-Server läuft bereits");
  if (!handler) throw std::logic_error("HTTP-Server ohne Anfrage-Behandlung");

  boost::system::error_code ec;
  const auto address = net::ip::make_address(settings.bindAddress, ec);
  if (ec)
    throw std::runtime_error("Ungültige Adresse " + settings.bindAddress + ": " + ec.message());
  const tcp::endpoint endpoint(address, settings.port);
  acceptor.emplace(*listenerIoc);
  acceptRetry.emplace(acceptor->get_executor());
  const std::string where = settings.bindAddress + ":" + std::to_string(settings.port);
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    boost::system::error_code ignored;
    acceptor->close(ignored);
    throw std::runtime_error("Port " + where + " kann nicht geöffnet werden: " + ec.message());
  }
  boundPort = acceptor->local_endpoint().port();

  started = true;
  for (auto& ioc : iocs) work.push_back(net::make_work_guard(*ioc));
  work.push_back(net::make_work_guard(*listenerIoc));
  workers.emplace(settings.workerThreads);
  std::vector<net::io_context*> all;
  for (auto& context : iocs) all.push_back(context.get());
  all.push_back(listenerIoc.get());
  for (net::io_context* context : all)
    ioThreads.emplace_back([this, ioc = context] {
      // sendfile(2) to a connection the peer has reset raises SIGPIPE, which
      // would end a process that does not ignore it: held back on these
      // threads (it stays pending there, unseen), the call fails with EPIPE.
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
      for (;;) {
        try {
          ioc->run();
          return;
        } catch (const std::exception& e) {
          Log(3, std::string("Fehler im HTTP-Server: ") + e.what());
        }
      }
    });
  net::post(acceptor->get_executor(), [this] { DoAccept(); });
}

void HttpServer::Core::Stop() {
  std::lock_guard lock(lifecycle);
  if (!started || stopped) return;
  stopped = true;
  stopping = true;

  std::promise<void> closed;
  net::post(acceptor->get_executor(), [this, &closed] {
    boost::system::error_code ignored;
    acceptor->close(ignored);
    acceptRetry->cancel();
    closed.set_value();
  });
  closed.get_future().wait();
  // Requests in their handlers finish and answer (for up to drainTimeout);
  // every other connection closes at once, and no connection takes another
  // request.
  draining = true;
  DrainAll();
  const auto drainEnd = std::chrono::steady_clock::now() + settings.drainTimeout;
  while (busy.load() > 0 && std::chrono::steady_clock::now() < drainEnd)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Every connection is closed; handlers that still run finish, their answers
  // find the connection gone. Repeated for connections that an upgrade makes
  // meanwhile.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  AbortAll();
  for (int round = 1; ConnectionCount() > 0 && std::chrono::steady_clock::now() < patience;
       ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Every tenth round: thousands of connections are not asked again
    // before the I/O threads have got through the first request.
    if (round % 10 == 0) AbortAll();
  }
  workers->Join();
  work.clear();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (auto& ioc : iocs)
    while (!ioc->stopped() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (auto& ioc : iocs) ioc->stop();
  listenerIoc->stop();
  for (auto& t : ioThreads) t.join();
  ioThreads.clear();
}

void HttpServer::Core::DoAccept() {
  net::io_context& ioc = *iocs[nextIoc++ % iocs.size()];
  acceptor->async_accept(net::make_strand(ioc),
                         [this](const boost::system::error_code& ec, tcp::socket socket) {
                           OnAccept(ec, std::move(socket));
                         });
}

void HttpServer::Core::OnAccept(const boost::system::error_code& ec, tcp::socket socket) {
  if (stopping || ec == net::error::operation_aborted) return;
  if (ec) {
    // Out of descriptors and the like: try again a little later.
    Log(3, "HTTP-Server: Verbindung konnte nicht angenommen werden: " + ec.message());
    acceptRetry->expires_after(std::chrono::milliseconds(100));
    acceptRetry->async_wait([this](const boost::system::error_code& e) {
      if (!e && !stopping) DoAccept();
    });
    return;
  }
  if (AtCap() && !MakeRoom()) {
    // Every connection is busy: this one goes at once, the others' work
    // is not touched.
    boost::system::error_code ignored;
    socket.close(ignored);
    LogThrottled(lastCapLog, 4,
                 "HTTP-Server: " + std::to_string(settings.maxConnections) +
                     " Verbindungen belegt, neue Verbindung abgelehnt.");
  } else if (settings.tls) {
    auto c = std::make_shared<HttpConnection<TlsStream>>(*this, std::move(socket),
                                                         settings.tls->native());
    Register(c);
    c->Start();
  } else {
    auto c = std::make_shared<HttpConnection<PlainStream>>(*this, std::move(socket));
    Register(c);
    c->Start();
  }
  DoAccept();
}

void HttpServer::Core::Register(const std::shared_ptr<ConnectionBase>& c) {
  std::lock_guard lock(connectionsMutex);
  if (connections.emplace(c.get(), c).second && !c->webSocket()) ++httpConnections;
}

void HttpServer::Core::Unregister(ConnectionBase* c) {
  std::lock_guard lock(connectionsMutex);
  if (!connections.erase(c)) return;
  if (!c->webSocket()) --httpConnections;
  if (c->evicted) --evicting;
}

std::size_t HttpServer::Core::ConnectionCount() const {
  std::lock_guard lock(connectionsMutex);
  return connections.size();
}

std::size_t HttpServer::Core::HttpConnectionCount() const {
  return httpConnections.load();
}

std::size_t HttpServer::Core::WebSocketCount() const {
  std::lock_guard lock(wsMutex);
  return ws.size();
}

bool HttpServer::Core::AtCap() const {
  const std::size_t open = httpConnections.load();
  const std::size_t leaving = evicting.load();
  return open > leaving && open - leaving >= settings.maxConnections;
}

void HttpServer::Core::LogThrottled(std::atomic<std::int64_t>& last, int level,
                                    const std::string& text) const {
  const std::int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::int64_t second = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::seconds(1))
                                  .count();
  std::int64_t before = last.load();
  if (before != 0 && now - before < second) return;
  if (!last.compare_exchange_strong(before, now)) return;  // another thread logs it
  Log(level, text);
}

bool HttpServer::Core::MakeRoom() {
  // Every connection busy or on its way out: nothing to choose, and no walk.
  {
    const std::size_t open = httpConnections.load();
    const std::size_t taken = static_cast<std::size_t>(std::max(0, busy.load())) + evicting.load();
    if (taken >= open) return false;
  }
  const std::size_t batch = std::clamp<std::size_t>(settings.maxConnections / 128, 1, 32);
  // Declared before the lock, so that the references go after it.
  std::vector<std::shared_ptr<ConnectionBase>> victims;
  {
    struct Candidate {
      int rank;  // idle ones first
      std::int64_t since;
      const std::weak_ptr<ConnectionBase>* weak;
    };
    std::vector<Candidate> candidates;
    std::lock_guard lock(connectionsMutex);
    // A connection in the table has not passed its Unregister yet, so its
    // own fields may be read here; only the chosen ones get a reference.
    candidates.reserve(connections.size());
    for (const auto& [ptr, weak] : connections) {
      if (ptr->webSocket() || ptr->evicted) continue;
      const auto phase = ptr->phase();
      if (phase == ConnectionBase::Phase::Busy) continue;
      candidates.push_back({phase == ConnectionBase::Phase::Idle ? 0 : 1, ptr->phaseSince(), &weak});
    }
    auto older = [](const Candidate& a, const Candidate& b) {
      return a.rank != b.rank ? a.rank < b.rank : a.since < b.since;
    };
    if (candidates.size() > batch) {
      std::nth_element(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(batch),
                       candidates.end(), older);
      candidates.resize(batch);
    }
    for (const auto& candidate : candidates) {
      auto c = candidate.weak->lock();  // null: its destructor waits for this lock
      if (!c) continue;
      c->evicted = true;
      ++evicting;
      victims.push_back(std::move(c));
    }
  }
  if (victims.empty()) return false;
  LogThrottled(lastCapLog, 6,
               "HTTP-Server: " + std::to_string(settings.maxConnections) +
                   " Verbindungen belegt, wartende Verbindungen werden geschlossen.");
  for (const auto& victim : victims) victim->Abort();
  return true;
}

std::shared_ptr<void> HttpServer::Core::ReserveBody(std::uint64_t bytes) {
  std::uint64_t now = bodyBytes.load();
  do {
    if (bytes > settings.bodyBudget || now > settings.bodyBudget - bytes) return nullptr;
  } while (!bodyBytes.compare_exchange_weak(now, now + bytes));
  // A token whose end gives the bytes back.
  return std::shared_ptr<void>(static_cast<void*>(this), [this, bytes](void*) { bodyBytes -= bytes; });
}

void HttpServer::Core::AbortAll() {
  std::vector<std::weak_ptr<ConnectionBase>> all;
  {
    std::lock_guard lock(connectionsMutex);
    for (const auto& [ptr, weak] : connections) all.push_back(weak);
  }
  for (const auto& weak : all)
    if (auto c = weak.lock()) c->Abort();
}

void HttpServer::Core::DrainAll() {
  std::vector<std::weak_ptr<ConnectionBase>> all;
  {
    std::lock_guard lock(connectionsMutex);
    for (const auto& [ptr, weak] : connections) all.push_back(weak);
  }
  for (const auto& weak : all)
    if (auto c = weak.lock()) c->Drain();
}

void HttpServer::Core::PostEvent(std::function<void()> fn) {
  auto guarded = [fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
    }
  };
  if (hooks.eventLoop)
    hooks.eventLoop->Post(std::move(guarded));
  else
    guarded();
}

void HttpServer::Core::AddWs(const std::string& guid, const std::string& peerIp,
                             const std::string& target) {
  std::lock_guard lock(wsMutex);
  WsEntry& e = ws[guid];
  e.peerIp = peerIp;
  e.target = target;
}

void HttpServer::Core::AttachWs(const std::string& guid, const std::shared_ptr<WsBase>& connection) {
  std::vector<std::shared_ptr<const std::string>> pending;
  {
    std::lock_guard lock(wsMutex);
    auto it = ws.find(guid);
    if (it == ws.end()) return;
    it->second.connection = connection;
    pending.swap(it->second.pending);
  }
  for (auto& text : pending) connection->Send(std::move(text));
}

void HttpServer::Core::MarkWsOpen(const std::string& guid) {
  std::lock_guard lock(wsMutex);
  auto it = ws.find(guid);
  if (it != ws.end()) it->second.open = true;
}

void HttpServer::Core::RemoveWs(const std::string& guid) {
  std::lock_guard lock(wsMutex);
  ws.erase(guid);
}

bool HttpServer::Core::SendWs(const std::string& guid, std::shared_ptr<const std::string> text) {
  std::shared_ptr<WsBase> connection;
  {
    std::lock_guard lock(wsMutex);
    auto it = ws.find(guid);
    if (it == ws.end()) return false;
    connection = it->second.connection.lock();
    if (!connection) {
      it->second.pending.push_back(std::move(text));
      return true;
    }
  }
  connection->Send(std::move(text));
  return true;
}

void HttpServer::Core::BroadcastWs(const std::string* channel, const std::string& text) {
  auto shared = std::make_shared<const std::string>(text);
  std::vector<std::shared_ptr<WsBase>> targets;
  {
    std::lock_guard lock(wsMutex);
    for (auto& [guid, e] : ws) {
      if (!e.open) continue;
      if (channel && !e.channels.count(*channel)) continue;
      if (auto c = e.connection.lock()) targets.push_back(std::move(c));
    }
  }
  for (auto& c : targets) c->Send(shared);
}

// ---------------------------------------------------------------------------
// HttpServer

HttpServer::HttpServer(HttpServerSettings settings, RequestHandler handler)
    : core_(std::make_unique<Core>(std::move(settings), std::move(handler))) {}

HttpServer::~HttpServer() = default;

void HttpServer::SetWebSocketHooks(WebSocketHooks hooks) {
  std::lock_guard lock(core_->lifecycle);
  if (core_->started) throw std::logic_error("WebSocket-Hooks nach dem Start");
  core_->hooks = std::move(hooks);
}

void HttpServer::Start() {
  core_->Start();
}

void HttpServer::Stop() {
  core_->Stop();
}

bool HttpServer::running() const {
  std::lock_guard lock(core_->lifecycle);
  return core_->started && !core_->stopped;
}

std::uint16_t HttpServer::port() const {
  return core_->boundPort;
}

std::size_t HttpServer::connectionCount() const {
  return core_->ConnectionCount();
}

bool HttpServer::Send(const std::string& guid, std::string text) {
  return core_->SendWs(guid, std::make_shared<const std::string>(std::move(text)));
}

void HttpServer::Broadcast(const std::string& text) {
  core_->BroadcastWs(nullptr, text);
}

bool HttpServer::Subscribe(const std::string& guid, const std::string& channel) {
  std::lock_guard lock(core_->wsMutex);
  auto it = core_->ws.find(guid);
  if (it == core_->ws.end()) return false;
  it->second.channels.insert(channel);
  return true;
}

void HttpServer::BroadcastChannel(const std::string& channel, const std::string& text) {
  core_->BroadcastWs(&channel, text);
}

bool HttpServer::Close(const std::string& guid, int code, const std::string& reason) {
  std::shared_ptr<WsBase> connection;
  {
    std::lock_guard lock(core_->wsMutex);
    auto it = core_->ws.find(guid);
    if (it == core_->ws.end()) return false;
    connection = it->second.connection.lock();
  }
  if (!connection) return false;
  connection->Close(code, reason);
  return true;
}

bool HttpServer::HasWebSocket(const std::string& guid) const {
  std::lock_guard lock(core_->wsMutex);
  return core_->ws.count(guid) != 0;
}

std::vector<WebSocketInfo> HttpServer::WebSockets() const {
  std::vector<WebSocketInfo> out;
  std::lock_guard lock(core_->wsMutex);
  for (const auto& [guid, e] : core_->ws) out.push_back({guid, e.peerIp, e.target, e.open});
  return out;
}

}  // namespace vek::http
