// The log's guard against floods: a line (same level, same text) repeated
// within a second of its first writing is written once; when its second is
// over, one line tells how often it came meanwhile. A failing database or
// a flood of refused requests so fills the log by a few lines a second,
// not by every request.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vek {

class LogRepeats {
 public:
  // A line to write in place of the repeats of one text.
  struct Summary {
    int level;
    std::string text;
  };

  // Texts remembered at once; beyond, the oldest is summed up early.
  static constexpr std::size_t kMaxTexts = 64;

  // True when the line is to be written. The summaries of texts whose
  // second is over (and of texts pushed out) are appended to due; they go
  // to the log before the line.
  bool Pass(int level, std::string_view text, clock::TimePoint now, std::vector<Summary>& due);
  // Every pending summary (at close).
  void Flush(std::vector<Summary>& due);

  // "Meldung 17x wiederholt: <text>"
  static std::string SummaryText(std::size_t repeats, std::string_view text);

 private:
  struct Entry {
    clock::TimePoint since;
    std::size_t repeats = 0;
    int level = 0;
    std::string text;
  };
  void SumUp(std::map<std::string, Entry>::iterator it, std::vector<Summary>& due);
  std::map<std::string, Entry> recent_;  // by level and text
};

}  // namespace vek
