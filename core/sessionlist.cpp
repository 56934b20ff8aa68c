/*
 * Sessions live in two maps, id to sequence number and sequence number to session, changed
 * together under one mutex; the second keeps the order of creation. No timer runs here: an expired
 * session leaves when a lookup, walk, count or Purge meets it. Removed sessions move into locals
 * declared before the lock guard, and since locals are destroyed in reverse order, their
 * destructors run after the unlock.
 */
#include "core/sessionlist.h"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/hex.h"
#include "platform/text.h"

namespace vek {

namespace {

// One digest of 32 bytes gives 64 digits, half an id. A failing random source raises, so no weaker
// id is ever made.
std::string Sha256HexOfRandom() {
  unsigned char random[64];
  if (RAND_bytes(random, sizeof random) != 1)
    throw std::runtime_error("Zufallsquelle nicht verfügbar");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(random, sizeof random, digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 nicht verfügbar");
  return hex::Lower(digest, length);
}

}  // namespace

SessionList::SessionList(bool checkIp, std::chrono::milliseconds idleTimeout)
    : checkIp_(checkIp), idleTimeout_(idleTimeout) {}

std::string SessionList::BindAddress(std::string_view clientIp) const {
  return checkIp_ ? std::string(clientIp) : std::string("0.0.0.0");
}

std::string SessionList::NewId() {
  return Sha256HexOfRandom() + Sha256HexOfRandom();
}

// The limit itself counts as expired: with the default, a session idle for exactly 600000 ms is
// gone.
bool SessionList::Expired(const WebSession& s, clock::TimePoint now) const {
  return now - s.lastAccess() >= idleTimeout_;
}

// The caller must hold mutex_.
void SessionList::PurgeLocked(clock::TimePoint now, Released& gone) {
  for (auto it = bySeq_.begin(); it != bySeq_.end();) {
    if (Expired(*it->second, now)) {
      // The id is read through the pointer, so this must come before the move empties it.
      byId_.erase(text::AsciiLower(it->second->id()));
      gone.push_back(std::move(it->second));
      it = bySeq_.erase(it);
    } else {
      ++it;
    }
  }
}

std::shared_ptr<WebSession> SessionList::Create(std::string_view clientIp) {
  std::lock_guard lock(mutex_);
  std::string id;
  do {
    id = NewId();
  } while (byId_.count(id));
  auto session = std::make_shared<WebSession>(id, BindAddress(clientIp));
  session->Touch(clock::Now());
  const std::uint64_t seq = nextSeq_++;
  byId_[id] = seq;
  bySeq_[seq] = session;
  return session;
}

std::shared_ptr<WebSession> SessionList::Find(std::string_view id, std::string_view clientIp) {
  std::shared_ptr<WebSession> gone;  // released after the lock
  std::lock_guard lock(mutex_);
  auto it = byId_.find(text::AsciiLower(id));
  if (it == byId_.end()) return nullptr;
  auto& session = bySeq_.at(it->second);
  // A wrong address looks like an unknown id to the caller and does not renew the session's idle
  // time.
  if (session->ip() != BindAddress(clientIp)) return nullptr;
  const auto now = clock::Now();
  if (Expired(*session, now)) {
    gone = std::move(session);
    // it still supplies the sequence number here, so its own entry is erased last.
    bySeq_.erase(it->second);
    byId_.erase(it);
    return nullptr;
  }
  session->Touch(now);
  return session;
}

std::shared_ptr<WebSession> SessionList::FindById(std::string_view id) {
  std::shared_ptr<WebSession> session;  // declared before the lock: an expired one goes after it
  std::lock_guard lock(mutex_);
  auto it = byId_.find(text::AsciiLower(id));
  if (it == byId_.end()) return nullptr;
  session = bySeq_.at(it->second);
  // Checked without a Touch, so a lookup by the administration does not prolong the session.
  if (Expired(*session, clock::Now())) {
    bySeq_.erase(it->second);
    byId_.erase(it);
    return nullptr;
  }
  return session;
}

bool SessionList::Remove(std::string_view id) {
  std::shared_ptr<WebSession> gone;  // released after the lock
  std::lock_guard lock(mutex_);
  auto it = byId_.find(text::AsciiLower(id));
  if (it == byId_.end()) return false;
  auto entry = bySeq_.find(it->second);
  // Used without an end check, as an id in byId_ has its entry in bySeq_.
  gone = std::move(entry->second);
  bySeq_.erase(entry);
  byId_.erase(it);
  return true;
}

std::size_t SessionList::Purge() {
  Released gone;
  std::lock_guard lock(mutex_);
  PurgeLocked(clock::Now(), gone);
  return gone.size();
}

void SessionList::ForEach(const std::function<void(const std::shared_ptr<WebSession>&)>& fn) {
  Released gone;
  std::vector<std::shared_ptr<WebSession>> snapshot;
  {
    std::lock_guard lock(mutex_);
    PurgeLocked(clock::Now(), gone);
    snapshot.reserve(bySeq_.size());
    for (const auto& [seq, session] : bySeq_) snapshot.push_back(session);
  }
  // A session removed since the copy is still passed to fn; the snapshot keeps it alive.
  for (const auto& session : snapshot) fn(session);
}

std::size_t SessionList::size() {
  Released gone;
  std::lock_guard lock(mutex_);
  PurgeLocked(clock::Now(), gone);
  return bySeq_.size();
}

}  // namespace vek
