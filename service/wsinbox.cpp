/*
 * Holds the waiting messages of the WebSocket connections, one queue for each, and gives them out
 * one at a time in turn. turn_ lists the connections that have a queue, and a queue exists only
 * while it holds a text; Next relies on both. The byte sums per user span that user's connections,
 * and busy_ tells Push whether a chain of Next calls is already under way. One mutex guards it
 * all.
 */
#include "service/wsinbox.h"

#include <algorithm>

namespace vek {

WsInbox::Pushed WsInbox::Push(const std::string& guid, const std::string& user, std::string text,
                              Budget budget) {
  std::lock_guard lock(mutex_);
  if (closed_.count(guid)) return Pushed::kClosed;
  auto found = queues_.find(guid);
  const std::size_t waiting = found == queues_.end() ? 0 : found->second.bytes;
  if (found != queues_.end() && found->second.texts.size() >= perConnection_) return Pushed::kFull;
  const auto user_ = userBytes_.find(user);
  const std::size_t userWaiting = user_ == userBytes_.end() ? 0 : user_->second;
  const std::size_t size = text.size();
  // Reaching the budget is allowed: with 100 bytes and 60 waiting, 40 more fit and 41 shut the
  // connection. A budget of 0 sets no byte limit.
  if (budget.perConnection > 0 && waiting + size > budget.perConnection) {
    closed_.insert(guid);
    return Pushed::kOverConnection;
  }
  if (budget.perUser > 0 && userWaiting + size > budget.perUser) {
    closed_.insert(guid);
    return Pushed::kOverUser;
  }
  Queue& q = found == queues_.end() ? queues_[guid] : found->second;
  if (q.texts.empty()) {
    turn_.push_back(guid);
    // Bytes are charged to this name, so Next and Drop later take them off the same sum.
    q.user = user;
  }
  q.bytes += size;
  userBytes_[q.user] += size;
  q.texts.push_back(std::move(text));
  if (busy_) return Pushed::kQueued;
  busy_ = true;
  return Pushed::kStart;
}

std::optional<WsInbox::Message> WsInbox::Next() {
  std::lock_guard lock(mutex_);
  if (turn_.empty()) {
    busy_ = false;
    return std::nullopt;
  }
  Message m;
  m.guid = std::move(turn_.front());
  turn_.pop_front();
  auto it = queues_.find(m.guid);
  Queue& q = it->second;
  m.text = std::move(q.texts.front());
  q.texts.pop_front();
  q.bytes -= m.text.size();
  if (auto u = userBytes_.find(q.user); u != userBytes_.end() && (u->second -= m.text.size()) == 0)
    userBytes_.erase(u);
  // To the back of the line: A1, A2, B1 pushed in that order come out as A1, B1, A2.
  if (!q.texts.empty()) {
    turn_.push_back(m.guid);
  } else {
    m.last = q.ended;
    queues_.erase(it);
  }
  return m;
}

void WsInbox::ForgetLocked(const Queue& q) {
  auto u = userBytes_.find(q.user);
  if (u == userBytes_.end()) return;
  // The sums are unsigned; min keeps the subtraction from wrapping below zero.
  u->second -= std::min(u->second, q.bytes);
  if (u->second == 0) userBytes_.erase(u);
}

bool WsInbox::End(const std::string& guid) {
  std::lock_guard lock(mutex_);
  closed_.erase(guid);
  auto it = queues_.find(guid);
  if (it == queues_.end()) return false;
  it->second.ended = true;
  return true;
}

void WsInbox::Refuse(const std::string& guid) {
  std::lock_guard lock(mutex_);
  closed_.insert(guid);
}

void WsInbox::Drop(const std::string& guid) {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(guid);
  if (it == queues_.end()) return;
  ForgetLocked(it->second);
  queues_.erase(it);
  // Next uses the queue of each guid in turn_ without checking that it exists, so none may stay
  // here without one.
  turn_.erase(std::remove(turn_.begin(), turn_.end(), guid), turn_.end());
}

std::size_t WsInbox::Waiting(const std::string& guid) const {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(guid);
  return it == queues_.end() ? 0 : it->second.texts.size();
}

std::size_t WsInbox::WaitingBytes(const std::string& guid) const {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(guid);
  return it == queues_.end() ? 0 : it->second.bytes;
}

std::size_t WsInbox::UserBytes(const std::string& user) const {
  std::lock_guard lock(mutex_);
  auto it = userBytes_.find(user);
  return it == userBytes_.end() ? 0 : it->second;
}

void WsInbox::Clear() {
  std::lock_guard lock(mutex_);
  queues_.clear();
  userBytes_.clear();
  closed_.clear();
  turn_.clear();
  busy_ = false;
}

}  // namespace vek
