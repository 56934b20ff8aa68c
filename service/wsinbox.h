// The messages WebSocket clients sent, waiting to be worked off on the
// main loop: one queue per connection, taken in turn (one message of each
// connection with messages waiting, then the next round), so that a
// client's burst delays another client's message by no more than one of
// its own. Bounded per connection in messages, and in bytes per connection
// and per user (the texts waiting, each counted by its length); a
// connection refused for its bytes is closed by the caller and takes no
// more. Guarded by its own lock.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vek {

class WsInbox {
 public:
  static constexpr std::size_t kPerConnection = 4096;

  explicit WsInbox(std::size_t perConnection = kPerConnection) : perConnection_(perConnection) {}

  enum class Pushed {
    kQueued,         // waits behind others
    kStart,          // the inbox was idle: the caller starts the work-off
    kFull,           // refused: the connection already has perConnection waiting
    kOverConnection, // refused: beyond the connection's bytes; it takes no more
    kOverUser,       // refused: beyond the user's bytes; the connection takes no more
    kClosed,         // refused: the connection was refused for its bytes before
  };
  // Byte budgets of what waits; 0: none.
  struct Budget {
    std::size_t perConnection = 0;
    std::size_t perUser = 0;
  };
  // user: the key of the user's bytes (the caller folds letter case).
  Pushed Push(const std::string& guid, const std::string& user, std::string text, Budget budget);
  // Without a user and without byte budgets.
  Pushed Push(const std::string& guid, std::string text) { return Push(guid, guid, std::move(text), {}); }

  struct Message {
    std::string guid;
    std::string text;
    bool last = false;  // the connection has ended and this was its last message
  };
  // The next message in turn; none (and the inbox idle) when none waits.
  std::optional<Message> Next();

  // The connection has ended: true when messages of it still wait (its
  // last one comes out with last set), false when none does. Its Guid
  // takes messages again (a refusal for its bytes is forgotten).
  bool End(const std::string& guid);
  // The connection takes no more messages (kClosed) until it ends.
  void Refuse(const std::string& guid);
  // The waiting messages of the connection dropped.
  void Drop(const std::string& guid);
  std::size_t Waiting(const std::string& guid) const;
  // Bytes waiting of the connection, of the user.
  std::size_t WaitingBytes(const std::string& guid) const;
  std::size_t UserBytes(const std::string& user) const;
  // Everything dropped and idle (a new start of the server: what a stopped
  // event loop left undone does not hold up the next run).
  void Clear();

 private:
  struct Queue {
    std::deque<std::string> texts;
    std::string user;
    std::size_t bytes = 0;
    bool ended = false;
  };
  // The queue's texts are gone: their bytes off the user's.
  void ForgetLocked(const Queue& q);
  const std::size_t perConnection_;
  mutable std::mutex mutex_;
  std::map<std::string, Queue> queues_;  // only connections with messages waiting
  std::deque<std::string> turn_;         // their Guids in the order they come next
  std::map<std::string, std::size_t> userBytes_;  // only users with bytes waiting
  std::set<std::string> closed_;         // refused for their bytes, until they end
  bool busy_ = false;                    // a work-off runs or is due
};

}  // namespace vek
