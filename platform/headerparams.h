// Parameters of a header value such as a Content-Type or a
// Content-Disposition: "form-data; name=\"datei\"; filename=\"a;b.pdf\"".
// A value in double quotes may hold ";" and "="; it ends at the next double
// quote (browsers send a quote inside a name as %22, and Windows paths keep
// their backslashes, so a backslash is an ordinary character).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vek::http {

// The value of the first parameter of that name (letter case ignored), its
// quotes removed; nothing when the value has no such parameter. The text
// before the first ";" (the media type or disposition) is no parameter.
std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name);

// The text before the first ";", without blanks around it.
std::string_view HeaderMainValue(std::string_view value);

}  // namespace vek::http
