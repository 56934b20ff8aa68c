// libFuzzer entry of the birth-date shortcuts: the first two bytes pick the
// day the clock stands on (any day of 1970 to 2149), the rest is the typed
// text. Nothing may escape, crash or hang, and a typed text of valid UTF-8
// comes back as valid UTF-8. Built and run by scripts/fuzz (a few seconds in CI).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "operations/dateshortcut.h"
#include "platform/clock.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int day = data[0] | (data[1] << 8);
  const auto now = vek::clock::TimePoint{} + std::chrono::hours(24 * day + 12);
  vek::clock::SetNowForTests([now] { return now; });
  const std::string_view typed(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::string date = vek::ParseDateShortcut(typed);
  if (vek::text::IsValidUtf8(typed) && !vek::text::IsValidUtf8(date)) std::abort();
  return 0;
}
