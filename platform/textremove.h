// Leaving a text out of another (a secret out of a path or a log line).
#pragma once

#include <string>
#include <string_view>

namespace vek::text {

// The text with every occurrence of part (A-Z case ignored) left out; the
// text as it is when part is empty.
std::string RemoveNoCase(std::string_view text, std::string_view part);

}  // namespace vek::text
