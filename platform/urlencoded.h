// Decoding of URL-encoded text: request paths, query strings and the bodies of
// application/x-www-form-urlencoded forms. The request's parameter text is a
// list of lines "name=value", each ended by CR LF, in the order received:
// first the pairs of the query, then those of the form body.
#pragma once

#include <string>
#include <string_view>

namespace vek::urlencoded {

// "%hh" becomes the byte hh; with plusAsBlank every "+" becomes a blank. A "%"
// that is not followed by two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view encoded, bool plusAsBlank);

// A value for a query: every byte but the unreserved ones (letters, digits,
// "-", "_", ".", "~") and those listed in keep becomes "%HH".
std::string PercentEncode(std::string_view value, std::string_view keep = {});

// Appends the pairs of one encoded text ("a=1&b=2") as lines to out. Each pair
// is decoded ("+" as blank, "%hh"), its bytes read as UTF-8 when they are valid
// UTF-8, otherwise as Windows-1252. Empty pairs ("a=1&&b=2") are skipped; a pair
// without "=" becomes a line of its own without "=".
void AppendParamLines(std::string& out, std::string_view encoded);

// The parameter text of a request: the query's lines, then the form's.
std::string ParamText(std::string_view query, std::string_view form);

}  // namespace vek::urlencoded
