// The server's list of web sessions: found by the cookie's id (case ignored)
// and the client's address, ended after 10 minutes without a lookup, at
// logout or by the session administration. The list has one lock for every
// lookup, creation, removal and walk; each session guards its own content.
// A session removed while a request holds it stays valid for that request;
// the list lets go of a removed session only after its lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/websession.h"

namespace vek {

class SessionList {
 public:
  // checkIp false: every session is bound to "0.0.0.0" and the client's
  // address is not compared.
  explicit SessionList(bool checkIp = true,
                       std::chrono::milliseconds idleTimeout = std::chrono::milliseconds(600000));

  bool checkIp() const { return checkIp_; }
  std::chrono::milliseconds idleTimeout() const { return idleTimeout_; }
  // The address a session of this client is bound to: the client's, or
  // "0.0.0.0" when the IP check is off.
  std::string BindAddress(std::string_view clientIp) const;

  // A new session with a fresh id, bound to the client's address; its last
  // access is now (vek::clock::Now()).
  std::shared_ptr<WebSession> Create(std::string_view clientIp);
  // The session with this id (case ignored) bound to this client, its last
  // access set to now; null when there is none or it has expired (an expired
  // one is removed).
  std::shared_ptr<WebSession> Find(std::string_view id, std::string_view clientIp);
  // The session with this id whatever its address, without touching it
  // (session administration); null when none or expired.
  std::shared_ptr<WebSession> FindById(std::string_view id);
  // Ends a session: it leaves the list at once. False when there was none.
  bool Remove(std::string_view id);

  // Removes the expired sessions; returns how many.
  std::size_t Purge();
  // Walks the live sessions in the order they were created: a copy of the
  // list taken under its lock, fn called after it (fn may call the list's
  // own functions).
  void ForEach(const std::function<void(const std::shared_ptr<WebSession>&)>& fn);
  std::size_t size();

  // 128 lower-case hexadecimal digits: the SHA-256 digests of two random
  // blocks from the cryptographic source, one after the other.
  static std::string NewId();

 private:
  bool Expired(const WebSession& s, clock::TimePoint now) const;
  using Released = std::vector<std::shared_ptr<WebSession>>;
  // Moves the expired sessions into gone, which the caller releases after
  // the lock.
  void PurgeLocked(clock::TimePoint now, Released& gone);

  const bool checkIp_;
  const std::chrono::milliseconds idleTimeout_;
  std::mutex mutex_;
  std::uint64_t nextSeq_ = 0;
  std::unordered_map<std::string, std::uint64_t> byId_;  // lower-case id -> sequence
  std::map<std::uint64_t, std::shared_ptr<WebSession>> bySeq_;
};

}  // namespace vek
