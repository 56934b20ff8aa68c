/*
 * Keeps a session's values as an ordered list, searched from the front under the session's mutex.
 * Reads hand out copies, so no caller holds a reference into the list once the lock is gone.
 */
#include "core/websession.h"

#include "platform/text.h"

namespace vek {

std::string WebSession::Value(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& [n, v] : values_)
    if (text::SameTextAscii(n, name)) return v;
  return {};
}

void WebSession::SetValue(std::string_view name, std::string_view value) {
  std::lock_guard lock(mutex_);
  for (auto& [n, v] : values_)
    if (text::SameTextAscii(n, name)) {
      // Only the value changes: after "ort", setting "ORT" keeps the spelling "ort" and its
      // position.
      v = value;
      return;
    }
  values_.emplace_back(std::string(name), std::string(value));
}

std::vector<std::pair<std::string, std::string>> WebSession::Values() const {
  std::lock_guard lock(mutex_);
  return values_;
}

void WebSession::Clear() {
  std::lock_guard lock(mutex_);
  values_.clear();
}

clock::TimePoint WebSession::lastAccess() const {
  std::lock_guard lock(mutex_);
  return lastAccess_;
}

void WebSession::Touch(clock::TimePoint now) {
  std::lock_guard lock(mutex_);
  lastAccess_ = now;
}

}  // namespace vek
