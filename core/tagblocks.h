// Finding tag blocks ({inc}name{/inc}) and their inner texts, and the row
// striping of report texts. Plain string routines: no state, never raise.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// The text from the first occurrence of the opening tag through the end of
// the next following closing tag, both included; both searches ignore case.
// Without the opening tag the search runs over the whole text; without a
// closing tag after it the result is the first (closing tag length - 1)
// characters from the opening tag on.
std::string ExtractTagBlock(std::string_view text, std::string_view openTag,
                            std::string_view closeTag);

// What stands after the first opening tag up to the next closing tag; both
// searches are exact. Without the opening tag the text is taken from the
// position that equals the tag's length; without a closing tag the result is
// empty. Tags written in another case than the caller's therefore give a
// wrong inner text.
std::string TextBetween(std::string_view text, std::string_view openTag,
                        std::string_view closeTag);

// "{STRIPPED}" markers (exact case), at most 5001: the first, third, ... are
// removed, the second, fourth, ... become " background: #E9E9E9;".
std::string StripeRows(std::string_view text);

}  // namespace vek
