/*
 * Holds back repeated log lines and counts them. Pass first sums up expired entries, then counts a
 * known line or remembers a new one; it takes no lock, so callers must serialise their calls.
 */
#include "core/logrepeats.h"

#include <chrono>

namespace vek {

std::string LogRepeats::SummaryText(std::size_t repeats, std::string_view text) {
  return "Meldung " + std::to_string(repeats) + "x wiederholt: " + std::string(text);
}

void LogRepeats::SumUp(std::map<std::string, Entry>::iterator it, std::vector<Summary>& due) {
  if (it->second.repeats > 0)
    due.push_back({it->second.level, SummaryText(it->second.repeats, it->second.text)});
  recent_.erase(it);
}

bool LogRepeats::Pass(int level, std::string_view text, clock::TimePoint now,
                      std::vector<Summary>& due) {
  constexpr auto kWindow = std::chrono::seconds(1);
  for (auto it = recent_.begin(); it != recent_.end();) {
    auto next = std::next(it);
    // A first line at 10.0 s and repeats at 10.4 and 10.9 yield a count of 2 from 11.0 on. The
    // second test ends entries when the clock was set back.
    if (now - it->second.since >= kWindow || now < it->second.since) SumUp(it, due);
    it = next;
  }
  std::string key = std::to_string(level) + '|';
  key.append(text);
  if (auto it = recent_.find(key); it != recent_.end()) {
    ++it->second.repeats;
    return false;
  }
  if (recent_.size() >= kMaxTexts) {
    auto oldest = recent_.begin();
    for (auto it = recent_.begin(); it != recent_.end(); ++it)
      if (it->second.since < oldest->second.since) oldest = it;
    SumUp(oldest, due);
  }
  recent_.emplace(std::move(key), Entry{now, 0, level, std::string(text)});
  return true;
}

void LogRepeats::Flush(std::vector<Summary>& due) {
  while (!recent_.empty()) SumUp(recent_.begin(), due);
}

}  // namespace vek
