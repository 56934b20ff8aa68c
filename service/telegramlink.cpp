/*
 * Keeps one TCP connection alive on a single io_context thread, so the link state is handled there
 * without a lock and the mutex covers only settings and hooks. A repeating timer calls
 * StartConnect, which resolves, connects and ends in OnConnect; from there Read re-arms itself and
 * passes bytes through the frame reader and decryption to HandleTelegram and the hooks. Outgoing
 * telegrams are framed on the caller's thread, then queued by Enqueue and written one at a time by
 * WriteNext. The counters attempt and generation let handlers and frames of an earlier connection
 * be recognised and dropped.
 */
#include "service/telegramlink.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio.hpp>

#include "core/logfile.h"
#include "core/telegramframe.h"
#include "core/telegramkey.h"
#include "core/textcrypt.h"

namespace vek {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Lines the link writes into the log object itself (milestones at their level).
void WriteLog(int level, std::string_view text) {
  // An exception from the log is swallowed so that the handler that reports a milestone still
  // finishes its remaining steps.
  try {
    if (TLogFile* log = ServiceLog()) log->Add(level, text);
  } catch (...) {
  }
}

void LogSync(std::string_view prefix, std::string_view message) {
  std::string line(prefix);
  line += message;
  addlogsync(line);
}

constexpr char kLostText[] = "Verbindung zum VEK-Server verloren.";
constexpr char kReadError[] = "Fehler beim Lesen von Server-Telegramm: ";
constexpr char kTxError[] = "Fehler bei TX: ";

}  // namespace

struct TTelegramClient::Impl {
  // Settings and hooks, read from any thread.
  mutable std::mutex mu;
  std::string host;
  std::uint16_t port = 2200;
  std::string key{kDefaultTelegramKey};
  std::chrono::milliseconds interval{20000};
  std::size_t maxFrame = telegram::kDefaultMaxFrame;
  std::size_t maxQueued = 4 * 1024 * 1024;
  std::shared_ptr<const TelegramHook> translate;
  std::shared_ptr<const Hook> subscribe;
  std::shared_ptr<const TelegramHook> onTelegram;
  std::atomic<bool> apiActive{false};
  std::atomic<int> debugLevel{0};

  // Life cycle.
  std::mutex lifeMu;
  std::atomic<bool> active{false};
  std::thread thread;
  // Holds the default id while no loop runs; no running thread has that id, so OnIoThread is then
  // false for every caller.
  std::atomic<std::thread::id> ioThreadId{};

  // Link state; written on the client's thread only, apart from the atomics.
  asio::io_context io;
  // Keeps io.run() from returning when no operation happens to be pending; the shutdown in
  // Deactivate releases it.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::socket socket{io};
  tcp::resolver resolver{io};
  asio::steady_timer timer{io};
  std::atomic<bool> connected{false};
  // Raised on each connect. Frames and read or write handlers carry the value they were made
  // under, so leftovers of the previous connection never touch the new one.
  std::atomic<std::uint64_t> generation{0};
  bool connecting = false;
  std::uint64_t attempt = 0;  // handlers of an abandoned attempt do nothing
  bool stopping = false;
  // push_back on a deque leaves references to existing elements valid, which the write in flight
  // on queue.front() relies on. A vector could move the frame away under it.
  std::deque<std::string> queue;
  std::atomic<std::size_t> queuedCount{0};  // queue.size(), for other threads
  std::size_t lostQueued = 0;               // frames a disconnect dropped from the queue
  // Includes the frame being written, whose bytes are taken off only once it is out whole.
  std::size_t queuedBytes = 0;
  // True while an async_write is in flight. A second one on the same socket could mix the bytes of
  // two frames.
  bool writing = false;
  telegram::FrameReader reader;
  std::array<char, 8192> readBuffer{};

  // Copies the pointer under the lock so that the hook itself runs without it. A hook may
  // therefore call the setters, and one that is replaced meanwhile lives until its call returns.
  template <class T>
  std::shared_ptr<const T> Get(const std::shared_ptr<const T>& p) const {
    std::lock_guard lock(mu);
    return p;
  }
  std::string Key() const {
    std::lock_guard lock(mu);
    return key;
  }
  bool OnIoThread() const { return std::this_thread::get_id() == ioThreadId.load(); }

  // --- connection -------------------------------------------------------

  void Tick() {
    std::chrono::milliseconds every;
    {
      std::lock_guard lock(mu);
      every = interval;
    }
    // The interval is read anew each round, so a change takes effect with the next wait. Ticks go
    // on while the link is up; StartConnect then simply returns.
    timer.expires_after(every);
    timer.async_wait([this](const error_code& ec) {
      if (ec || stopping) return;
      StartConnect();
      Tick();
    });
  }

  void StartConnect() {
    std::string h;
    std::uint16_t p;
    {
      std::lock_guard lock(mu);
      h = host;
      p = port;
    }
    // The connecting flag keeps a tick from starting a second attempt on the same socket while a
    // slow one is still running.
    if (stopping || h.empty() || connected || connecting) return;
    connecting = true;
    // Both handlers below compare this number. If this is attempt 5 and Deactivate raises the
    // counter to 6, a late completion sees 5 != 6 and leaves the state alone.
    std::uint64_t mine = ++attempt;
    resolver.async_resolve(
        h, std::to_string(p),
        [this, mine](const error_code& ec, tcp::resolver::results_type results) {
          if (stopping || mine != attempt) return;
          if (ec) {
            connecting = false;  // socket errors are cleared silently
            return;
          }
          asio::async_connect(socket, results, [this, mine](const error_code& ec2,
                                                            const tcp::endpoint&) {
            if (stopping || mine != attempt) return;
            connecting = false;
            if (ec2) {
              error_code ignored;
              socket.close(ignored);
              return;
            }
            OnConnect();
          });
        });
  }

  void OnConnect() {
    error_code ignored;
    // Sends small telegrams at once instead of letting TCP hold them back to fill a packet.
    socket.set_option(tcp::no_delay(true), ignored);
    std::size_t bound;
    {
      std::lock_guard lock(mu);
      bound = maxFrame;
    }
    reader = telegram::FrameReader(bound);
    ClearQueue();
    // Raised before connected turns true: sendtelegramm reads connected first and generation
    // second, so a sender that sees the link up also gets the new number.
    std::uint64_t gen = generation.fetch_add(1) + 1;
    connected = true;
    if (apiActive) {
      if (auto hook = Get(subscribe); hook && *hook) {
        try {
          (*hook)();
        } catch (const std::exception& e) {
          LogSync(kTxError, e.what());
        } catch (...) {
        }
      }
    }
    Read(gen);
  }

  // The disconnect event: the link is down until the next reconnect tick.
  void Disconnect() {
    if (!connected) return;
    // Cleared before the socket closes, so the aborted read and write handlers return early and
    // the loss is logged once per connection.
    connected = false;
    error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    // Must be counted before ClearQueue empties the queue, or Drain would take the dropped frames
    // for sent ones.
    lostQueued += queue.size();
    ClearQueue();
    reader.Reset();
    if (!stopping) WriteLog(3, kLostText);
  }

  // --- writing ----------------------------------------------------------

  void ClearQueue() {
    queue.clear();
    queuedCount = 0;
    queuedBytes = 0;
    writing = false;
  }

  // Runs on the client's thread and checks the link again, because a frame posted from another
  // thread may arrive after a disconnect. At the limit the new frame is dropped and the older ones
  // stay: with 4194000 bytes queued and the default of 4194304, a frame of 400 bytes is refused.
  void Enqueue(std::uint64_t gen, std::string frame) {
    if (stopping || !connected || gen != generation) return;  // link went down meanwhile
    std::size_t limit;
    {
      std::lock_guard lock(mu);
      limit = maxQueued;
    }
    if (queuedBytes + frame.size() > limit) {
      LogSync(kTxError, "Sendepuffer voll, Telegramm verworfen");
      return;
    }
    queuedBytes += frame.size();
    queue.push_back(std::move(frame));
    queuedCount = queue.size();
    if (!writing) WriteNext(gen);
  }

  void WriteNext(std::uint64_t gen) {
    if (queue.empty()) {
      writing = false;
      return;
    }
    writing = true;
    // Completes only when the whole frame is written or an error occurs, so the handler can remove
    // the front frame entirely and start the next.
    asio::async_write(socket, asio::buffer(queue.front()),
                      [this, gen](const error_code& ec, std::size_t) {
                        if (stopping || gen != generation || !connected) return;
                        if (ec) {
                          Disconnect();
                          return;
                        }
                        queuedBytes -= queue.front().size();
                        queue.pop_front();
                        queuedCount = queue.size();
                        WriteNext(gen);
                      });
  }

  // --- reading ----------------------------------------------------------

  void Read(std::uint64_t gen) {
    // Only one read is outstanding per connection, and the next starts after OnRead has used the
    // bytes, so the single readBuffer is not overwritten early.
    socket.async_read_some(asio::buffer(readBuffer), [this, gen](const error_code& ec,
                                                                 std::size_t n) {
      if (stopping || gen != generation || !connected) return;
      if (ec) {
        Disconnect();
        return;
      }
      OnRead(std::string_view(readBuffer.data(), n));
      // Checked again because OnRead may have closed the link, on a shutdown telegram or an
      // overflow.
      if (connected && gen == generation) Read(gen);
    });
  }

  std::size_t Drain(std::chrono::milliseconds bound);
  void OnRead(std::string_view bytes);
  void HandleTelegram(const std::string& tg, TTelegramClient& self);
  TTelegramClient* owner = nullptr;
};

void TTelegramClient::Impl::OnRead(std::string_view bytes) {
  telegram::FrameReader::Result r = reader.Feed(bytes);
  if (r.enq) owner->sendtelegramm(std::string(1, telegram::kACK));
  std::string k = Key();
  for (const auto& piece : r.pieces) {
    // Turns true within this loop only if a hook deactivates on this thread. A disconnect alone
    // does not end it: the remaining pieces are still handed on.
    if (stopping) return;
    // Each piece has its own try, so one that is incomplete, cannot be deciphered or makes a hook
    // raise is logged and the next is still handled.
    try {
      if (!piece.complete) throw std::runtime_error("Telegramm unvollständig");
      std::string tg = DecryptText(piece.text, k);
      HandleTelegram(tg, *owner);
    } catch (const std::exception& e) {
      LogSync(kReadError, e.what());
    } catch (...) {
      LogSync(kReadError, "unbekannter Fehler");
    }
  }
  if (r.overflow && connected) {
    LogSync(kReadError, "Datenstrom ohne gültige Telegramme, Verbindung wird getrennt");
    Disconnect();
  }
}

// The link's own answers come first, then the translation, then the observer. An exception from
// the translation skips the observer and is logged by OnRead.
void TTelegramClient::Impl::HandleTelegram(const std::string& tg, TTelegramClient& self) {
  if (debugLevel == 1) LogSync("Telegramm: ", tg);
  auto fields = telegram::SplitFields(tg);
  if (fields.size() >= 2) {
    if (fields[0] == "KONFIG" && fields[1] == "DB") {
      self.sendtelegramm("KONFIG|PROGRAMM|VEKCOUNTED");
      self.sendtelegramm("KONFIG|USER|VEKWEB");
      WriteLog(7, "Verbunden mit VEK-Server.");
    } else if (fields[0] == "SYSTEM" && fields[1] == "SHUTDOWN") {
      Disconnect();  // the reconnect opens it again
    }
  }
  if (apiActive) {
    if (auto hook = Get(translate); hook && *hook) (*hook)(tg);
  }
  if (auto hook = Get(onTelegram); hook && *hook) (*hook)(tg);
}

TTelegramClient::TTelegramClient() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

TTelegramClient::~TTelegramClient() {
  Deactivate();
  // A Deactivate on the client's own thread cannot join it and leaves it joinable; destroying a
  // joinable std::thread would end the program.
  if (impl_->thread.joinable()) impl_->thread.join();
}

void TTelegramClient::SetHost(std::string host) {
  std::lock_guard lock(impl_->mu);
  impl_->host = std::move(host);
}
void TTelegramClient::SetPort(std::uint16_t port) {
  std::lock_guard lock(impl_->mu);
  impl_->port = port;
}
void TTelegramClient::SetKey(std::string key) {
  std::lock_guard lock(impl_->mu);
  impl_->key = std::move(key);
}
void TTelegramClient::SetReconnectInterval(std::chrono::milliseconds interval) {
  std::lock_guard lock(impl_->mu);
  // Zero or a negative interval becomes 1 ms, so the timer cannot fire without any pause.
  impl_->interval = interval.count() > 0 ? interval : std::chrono::milliseconds(1);
}
void TTelegramClient::SetMaxFrame(std::size_t bytes) {
  std::lock_guard lock(impl_->mu);
  impl_->maxFrame = bytes;
}
void TTelegramClient::SetMaxQueuedBytes(std::size_t bytes) {
  std::lock_guard lock(impl_->mu);
  impl_->maxQueued = bytes;
}
void TTelegramClient::SetApiActive(bool on) { impl_->apiActive = on; }
void TTelegramClient::SetTranslateTelegram(TelegramHook hook) {
  auto p = std::make_shared<const TelegramHook>(std::move(hook));
  std::lock_guard lock(impl_->mu);
  impl_->translate = std::move(p);
}
void TTelegramClient::SetSubscribeEMStatus(Hook hook) {
  auto p = std::make_shared<const Hook>(std::move(hook));
  std::lock_guard lock(impl_->mu);
  impl_->subscribe = std::move(p);
}
void TTelegramClient::SetApiDebugLevel(int level) { impl_->debugLevel = level; }
void TTelegramClient::SetOnTelegram(TelegramHook hook) {
  auto p = std::make_shared<const TelegramHook>(std::move(hook));
  std::lock_guard lock(impl_->mu);
  impl_->onTelegram = std::move(p);
}

void TTelegramClient::Activate() {
  Impl& d = *impl_;
  std::lock_guard life(d.lifeMu);
  if (d.active) return;
  // Collects a thread that was stopped from within itself; assigning to a joinable std::thread
  // calls std::terminate.
  if (d.thread.joinable()) d.thread.join();
  // After io.stop(), run() would return at once without this.
  d.io.restart();
  d.stopping = false;
  d.connecting = false;
  d.work.emplace(d.io.get_executor());
  asio::post(d.io, [&d] {
    d.StartConnect();
    d.Tick();
  });
  d.active = true;
  d.thread = std::thread([&d] {
    d.ioThreadId = std::this_thread::get_id();
    for (;;) {
      try {
        d.io.run();
        // run() returns normally once the shutdown has stopped the context. After an exception it
        // can be called again without a restart.
        break;
      } catch (...) {
        // a hook that raised past its handler: keep the link running
      }
    }
    d.ioThreadId = std::thread::id{};
  });
}

// The frames still to write after the drain: the queue, and what a
// disconnect dropped since the drain began. Waits on the caller's thread,
// asking the client's thread, until the queue is empty, the link is down or
// the time is over (also when the client's thread is busy in a hook).
std::size_t TTelegramClient::Impl::Drain(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  struct State {
    std::size_t left = 0;
    bool up = false;
  };
  bool first = true;
  for (;;) {
    // Shared with the posted handler, which may run only after the wait below has given up and
    // this function has returned.
    auto answer = std::make_shared<std::promise<State>>();
    std::future<State> future = answer->get_future();
    asio::post(io, [this, answer, reset = first] {
      // Only the first round resets the count, so losses from before the drain are left out. If 3
      // frames are queued and the link then drops, the queue is 0, lostQueued is 3 and the result
      // is 3.
      if (reset) lostQueued = 0;
      answer->set_value({queue.size() + lostQueued, connected.load()});
    });
    first = false;
    // No answer in time: the atomic count stands in, but at least 1, since frames posted to the
    // busy thread may not be in the queue yet.
    if (future.wait_until(deadline) != std::future_status::ready) return std::max<std::size_t>(queuedCount, 1);
    const State state = future.get();
    if (state.left == 0) return 0;
    if (!state.up || std::chrono::steady_clock::now() >= deadline) return state.left;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::size_t TTelegramClient::Deactivate(std::chrono::milliseconds drain) {
  Impl& d = *impl_;
  std::lock_guard life(d.lifeMu);
  if (!d.active) return 0;
  std::size_t unsent = 0;
  // On the client's own thread the drain is skipped, because it would wait for an answer that only
  // this thread can give.
  if (drain.count() > 0 && !d.OnIoThread()) {
    unsent = d.Drain(drain);
    if (unsent > 0) WriteLog(3, std::to_string(unsent) + " Telegramme beim Beenden nicht gesendet");
  }
  d.active = false;
  auto shutdown = [&d] {
    d.stopping = true;
    d.connected = false;
    // Handlers still waiting when the context stops run after the next Activate, when stopping is
    // false again; the raised number is what makes those of the old attempt return.
    ++d.attempt;
    error_code ignored;
    d.timer.cancel();
    d.resolver.cancel();
    d.socket.shutdown(tcp::socket::shutdown_both, ignored);
    d.socket.close(ignored);
    d.ClearQueue();
    d.reader.Reset();
    d.work.reset();
    d.io.stop();
  };
  if (d.OnIoThread()) {
    shutdown();  // the thread ends when this handler returns
    return unsent;
  }
  d.connected = false;  // no new sends from now on
  // The socket and timer are used on the client's thread, so closing them is posted there and the
  // join waits for it.
  asio::post(d.io, shutdown);
  if (d.thread.joinable()) d.thread.join();
  return unsent;
}

bool TTelegramClient::Active() const { return impl_->active; }
std::size_t TTelegramClient::Queued() const { return impl_->queuedCount; }
bool TTelegramClient::Connected() const { return impl_->connected; }

void TTelegramClient::sendtelegramm(std::string_view telegram) noexcept {
  Impl& d = *impl_;
  try {
    // Read once, so a telegram is either translated locally or sent, never both, even if the link
    // changes meanwhile.
    bool up = d.connected;
    if (!up && d.apiActive) {
      if (auto hook = d.Get(d.translate); hook && *hook) (*hook)(std::string(telegram));
    }
    if (!up) return;  // not kept for later
    std::string frame = telegram == std::string_view("\x06", 1)
                            ? std::string(1, telegram::kACK)
                            : telegram::MakeFrame(telegram, d.Key());
    std::uint64_t gen = d.generation;
    // On the client's own thread, as in hooks and the link's answers, the frame is queued
    // directly, ahead of frames still posted by other threads.
    if (d.OnIoThread()) {
      d.Enqueue(gen, std::move(frame));
    } else {
      asio::post(d.io, [&d, gen, f = std::move(frame)]() mutable { d.Enqueue(gen, std::move(f)); });
    }
  } catch (const std::exception& e) {
    // The function is noexcept, so an exception from logging would end the program if it got out.
    try {
      LogSync(kTxError, e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

namespace {
// Does not own the client. The atomic covers the pointer only, so the client must outlive every
// call that has already loaded it.
std::atomic<TTelegramClient*> g_client{nullptr};
}

void SetTelegramClient(TTelegramClient* client) { g_client = client; }
TTelegramClient* TelegramClient() { return g_client; }

void sendtelegramm(std::string_view telegram) noexcept {
  if (TTelegramClient* c = g_client.load()) c->sendtelegramm(telegram);
}

}  // namespace vek
