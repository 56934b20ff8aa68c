// The one strict reader of whole numbers: operation numbers, row IDs and
// other integers that come from requests, forms, JSON or files. Only an
// optional sign and decimal digits count: "5|X", " 5", "5.0" and "" are not
// numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vek {

// A whole decimal number within 64 bits: optional sign, then digits only.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

// The same, raising std::invalid_argument "'<text>' ist kein gültiger
// Integerwert" when the text is not such a number (the empty text too).
std::int64_t WholeNumberOrRaise(std::string_view text);

}  // namespace vek
