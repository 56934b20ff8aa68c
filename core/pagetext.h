// Search and replace on page texts. "Text" routines ignore the case of A-Z,
// "Exact" ones do not. Replacements run left to right over non-overlapping
// occurrences and are not searched again; an empty search text changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// Every occurrence of search, case ignored.
std::string ReplaceAllText(std::string_view search, std::string_view replacement,
                           std::string_view text);
std::string ReplaceAllExact(std::string_view text, std::string_view search,
                            std::string_view replacement);
// The same on the text itself: a text without search is left as it is (no
// copy of a page made), and true is answered when something was replaced.
bool ReplaceAllTextIn(std::string& text, std::string_view search, std::string_view replacement);
bool ReplaceAllExactIn(std::string& text, std::string_view search, std::string_view replacement);
// The first occurrence only.
std::string ReplaceFirstText(std::string_view text, std::string_view search,
                             std::string_view replacement);
std::string ReplaceFirstExact(std::string_view text, std::string_view search,
                              std::string_view replacement);
// The first occurrence, case ignored in full Unicode (umlauts, "ß"), for
// texts whose search words are not plain ASCII.
std::string ReplaceFirstTextUnicode(std::string_view text, std::string_view search,
                                    std::string_view replacement);

bool ContainsText(std::string_view text, std::string_view search);

// Splits a file's text into lines (CR LF, LF or CR) and joins them again with
// CR LF after every line, the last one included; an empty text stays empty.
std::string JoinLinesCrLf(std::string_view text);

}  // namespace vek
