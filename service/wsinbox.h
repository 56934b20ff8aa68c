// The messages WebSocket clients sent, waiting to be worked off on the
// main loop: one queue per connection, taken in turn (one message of each
// connection with messages waiting, then the next round), so that a
// client's burst delays another client's message by no more than one of
// its own. Bounded per connection; guarded by its own lock.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vek {

class WsInbox {
 public:
  static constexpr std::size_t kPerConnection = 4096;

  explicit WsInbox(std::size_t perConnection = kPerConnection) : perConnection_(perConnection) {}

  enum class Pushed {
    kQueued,  // waits behind others
    kStart,   // the inbox was idle: the caller starts the work-off
    kFull,    // refused: the connection already has perConnection waiting
  };
  Pushed Push(const std::string& guid, std::string text);

  struct Message {
    std::string guid;
    std::string text;
    bool last = false;  // the connection has ended and this was its last message
  };
  // The next message in turn; none (and the inbox idle) when none waits.
  std::optional<Message> Next();

  // The connection has ended: true when messages of it still wait (its
  // last one comes out with last set), false when none does.
  bool End(const std::string& guid);
  // The waiting messages of the connection dropped.
  void Drop(const std::string& guid);
  std::size_t Waiting(const std::string& guid) const;
  // Everything dropped and idle (a new start of the server: what a stopped
  // event loop left undone does not hold up the next run).
  void Clear();

 private:
  struct Queue {
    std::deque<std::string> texts;
    bool ended = false;
  };
  const std::size_t perConnection_;
  mutable std::mutex mutex_;
  std::map<std::string, Queue> queues_;  // only connections with messages waiting
  std::deque<std::string> turn_;         // their Guids in the order they come next
  bool busy_ = false;                    // a work-off runs or is due
};

}  // namespace vek
