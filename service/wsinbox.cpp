#include "service/wsinbox.h"

#include <algorithm>

namespace vek {

WsInbox::Pushed WsInbox::Push(const std::string& guid, std::string text) {
  std::lock_guard lock(mutex_);
  Queue& q = queues_[guid];
  if (q.texts.size() >= perConnection_) return Pushed::kFull;
  if (q.texts.empty()) turn_.push_back(guid);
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
  m.text = std::move(it->second.texts.front());
  it->second.texts.pop_front();
  if (!it->second.texts.empty()) {
    turn_.push_back(m.guid);
  } else {
    m.last = it->second.ended;
    queues_.erase(it);
  }
  return m;
}

bool WsInbox::End(const std::string& guid) {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(guid);
  if (it == queues_.end()) return false;
  it->second.ended = true;
  return true;
}

void WsInbox::Drop(const std::string& guid) {
  std::lock_guard lock(mutex_);
  if (queues_.erase(guid) == 0) return;
  turn_.erase(std::remove(turn_.begin(), turn_.end(), guid), turn_.end());
}

std::size_t WsInbox::Waiting(const std::string& guid) const {
  std::lock_guard lock(mutex_);
  auto it = queues_.find(guid);
  return it == queues_.end() ? 0 : it->second.texts.size();
}

void WsInbox::Clear() {
  std::lock_guard lock(mutex_);
  queues_.clear();
  turn_.clear();
  busy_ = false;
}

}  // namespace vek
