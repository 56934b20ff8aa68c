// What a log line may carry of the outside: outside text (a user name, a
// path, a message body) cut to a bounded excerpt, and a secret (the
// service's URL token) never written at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vek {

// Its first kLogExcerptLength characters, control characters as blanks, so
// that what a request sends can neither make a line long nor break it.
inline constexpr std::size_t kLogExcerptLength = 200;
std::string LogExcerpt(std::string_view text);

// The secret of the process: every TLogFile leaves each of its occurrences
// (letter case ignored) out of every line before it writes it. Empty: none.
// Set once at start, before other threads log.
void SetLogSecret(std::string secret);

}  // namespace vek
