// Values that a page puts into the query text of its SQL blocks (session
// values, the message, outer-row values of nested queries) are written for
// their SQL context instead of being escaped for HTML:
// - inside a quoted literal: the raw text, with quotes and backslashes
//   escaped for SQL, and with the characters that carry block structure or
//   markup ("{", "}", "|", "<", ">", "&") held in a protected form (private
//   use characters) until the statement is prepared, so that a value can
//   neither end a block, open one, nor split query from row template;
// - outside a literal (also in comments and quoted names): only a number,
//   otherwise NULL.
// Query text is what lies between "{sql}" and the first "|" or "{/sql}",
// between "{innersql}" and the first "|" or "{/innersql}", and between
// "{sqlnavigation}" and "{/sqlnavigation}" (tags compared without case); a
// block whose end is missing reaches to the end of the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek::sqlctx {

struct Range {
  std::size_t begin;  // first character after the opening tag
  std::size_t end;    // one past the last query character
};

std::vector<Range> QueryRegions(std::string_view text);

// Whether position pos of a statement (lexed from its start) lies inside a
// quoted literal ('...' or "...").
bool InsideLiteral(std::string_view statement, std::size_t pos);

// The value for a place inside a literal.
std::string LiteralValue(std::string_view value);
// The value for a place outside a literal: the number itself ("-12", "3.5")
// or "NULL".
std::string CodeValue(std::string_view value);

// Every occurrence of tag (case ignored): inside query text by the raw
// value in its SQL context, elsewhere by htmlValue.
std::string ReplaceInContext(std::string_view text, std::string_view tag,
                             std::string_view htmlValue, std::string_view rawValue);

// The statement as it goes to the server: protected characters back to
// their own form.
std::string Unprotect(std::string_view statement);

}  // namespace vek::sqlctx
