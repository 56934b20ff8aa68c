#include "api/mastertelegram.h"

namespace vek {

std::string MasterTelegram(std::string_view telegram) {
  std::string out(telegram);
  const std::size_t bar = telegram.rfind('|');
  const std::string_view last = bar == std::string_view::npos ? telegram : telegram.substr(bar + 1);
  if (last == "API") out += "_MASTER";
  return out;
}

}  // namespace vek
