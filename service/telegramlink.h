// The telegram link to the central operations server: a TCP client that
// keeps the connection (reconnecting while it is down), sends telegrams in
// enciphered frames, answers the server's sign of life and greeting itself
// and hands every received telegram on.
//
// The socket and all its events live on the client's own thread (an Asio
// io_context started by Activate). sendtelegramm may be called from any
// thread: it enciphers the telegram on the caller's thread and queues the
// frame to the client's thread; it never blocks and never raises.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vek {

class TTelegramClient {
 public:
  using TelegramHook = std::function<void(const std::string& telegram)>;
  using Hook = std::function<void()>;

  TTelegramClient();
  ~TTelegramClient();  // deactivates
  TTelegramClient(const TTelegramClient&) = delete;
  TTelegramClient& operator=(const TTelegramClient&) = delete;

  // Settings ([VEK-Server] Host, Port, the telegram key, which is the built-in
  // default until set); they apply from the
  // next connection attempt. An empty host means no attempt at all.
  void SetHost(std::string host);
  void SetPort(std::uint16_t port);
  void SetKey(std::string key);
  // Interval of the reconnect attempts (20 s unless a test shortens it).
  void SetReconnectInterval(std::chrono::milliseconds interval);
  // Bound of one frame and of the bytes between frames; a stream that goes
  // over it is cut off and connected again (set before Activate).
  void SetMaxFrame(std::size_t bytes);
  // Bound of the frames waiting to be written; a telegram over it is dropped
  // with a "Fehler bei TX: " line.
  void SetMaxQueuedBytes(std::size_t bytes);

  // The data-exchange interface: whether it is on, its translation of
  // telegrams into events (called for every received telegram, and for every
  // telegram sent while the link is down), its subscription called after
  // each connect, and its debug level (1 logs every received telegram).
  void SetApiActive(bool on);
  void SetTranslateTelegram(TelegramHook hook);
  void SetSubscribeEMStatus(Hook hook);
  void SetApiDebugLevel(int level);
  // Every received telegram, after the link's own answers and the
  // translation (for the service's routing and for observers).
  void SetOnTelegram(TelegramHook hook);

  // Starts the client's thread and the first connection attempt (which
  // completes in the background) and the reconnect ticks.
  void Activate();
  // Closes the connection and stops the thread; nothing is logged, sent or
  // handed on afterwards. Must not be called from the client's own hooks.
  // With a drain time (the stop), the telegrams already queued are written
  // first, for at most that long; those that could not be written (the
  // time ran out, the link went down meanwhile) are logged by their count
  // ("... Telegramme beim Beenden nicht gesendet"). Gives that count.
  std::size_t Deactivate(std::chrono::milliseconds drain = std::chrono::milliseconds::zero());
  // Telegrams queued on the link and not yet written whole (for tests and
  // the benchmark).
  std::size_t Queued() const;
  bool Active() const;
  // From the connect event to the disconnect event.
  bool Connected() const;

  // Sends one telegram. While the link is down and the interface is on, the
  // telegram goes to the translation first; a telegram sent while the link
  // is down is then dropped. The single character U+0006 goes out as one
  // ACK byte, anything else as a frame. Errors are logged, never raised.
  void sendtelegramm(std::string_view telegram) noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The service's one telegram client (set by the service start, cleared by
// its stop before the client goes; tests may set their own).
void SetTelegramClient(TTelegramClient* client);
TTelegramClient* TelegramClient();

// The one way to announce a change, from any thread: the service's client's
// sendtelegramm; nothing when no client is set.
void sendtelegramm(std::string_view telegram) noexcept;

}  // namespace vek
