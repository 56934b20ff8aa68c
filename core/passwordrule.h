// The password rule: a regular expression (PCRE2, UTF-8) that a new password
// must match somewhere in its text, unless the expression anchors itself.
#pragma once

#include <string_view>

namespace vek {

// True when the rule is empty or the password matches it. Raises
// std::runtime_error (with PCRE2's message) when the rule does not compile.
bool MatchesPasswordRule(std::string_view rule, std::string_view password);

}  // namespace vek
