// Named parameters in statement texts: ":name" (letters, digits and "_")
// becomes a "?" marker for a prepared statement. Colons inside quoted texts,
// quoted names, comments and the assignment ":=" are left alone. A name may
// stand more than once; every place gets the same value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct ParsedStatement {
  std::string text;                  // the statement with "?" for each marker
  std::vector<std::string> markers;  // the name of each "?" in order, as written
  std::vector<std::string> names;    // distinct names in order of first use
  std::size_t bareMarkers = 0;       // "?" already in the statement (not supported)
  bool positional = false;           // read by ParsePositionalParams
};

// backslashEscapes: a backslash escapes the next character inside '...' and
// "..." (the server's default; off under NO_BACKSLASH_ESCAPES).
ParsedStatement ParseNamedParams(std::string_view sql, bool backslashEscapes = true);

// The same for statements with bare "?" markers (generated statements):
// every "?" outside quoted texts, quoted names and comments is a marker of
// its own, bound by position; its name is its number ("1", "2", ...). A
// colon is plain text here.
ParsedStatement ParsePositionalParams(std::string_view sql, bool backslashEscapes = true);

// The lines of a value list: separated by CR LF, LF or CR; an empty text has
// no line, a line break after the last line adds none, an empty line is an
// empty value.
std::vector<std::string> SplitValueLines(std::string_view lines);

}  // namespace vek
