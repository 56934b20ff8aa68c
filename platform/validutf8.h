// Text that must leave as UTF-8 (JSON documents, map features) whatever
// bytes a stored value holds.
#pragma once

#include <string>
#include <string_view>

namespace vek::text {

// The bytes as valid UTF-8: each malformed sequence (a stray byte, a cut
// sequence, an encoded surrogate, an overlong form) replaced by U+FFFD as
// NextCodePoint reads it; valid text comes back unchanged.
std::string ValidUtf8(std::string_view bytes);

}  // namespace vek::text
