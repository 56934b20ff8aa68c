// Escaping of values put into pages: HTML text and attributes, and
// JavaScript string literals inside attributes.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// Every database and request value put into a page goes through here:
// "&", "<", ">", "\"", "'" become entities; with line breaks every line feed
// becomes "<br>" and then "<br><br>" becomes "<br>" once over (carriage
// returns stay); the block words {sql}, {innersql}, {/sql}, {/innersql},
// {inc} and {/inc} become one blank each; finally "{" and "}" become
// "&#123;" and "&#125;", so that no value can open a block, a condition or a
// page lock ({----HIDE##}) of its own. "###" and "<br>" pass unchanged.
std::string HtmlEscape(std::string_view text, bool withLineBreaks);
// Whether HtmlEscape would change the text (false for most values).
bool HtmlEscapeChanges(std::string_view text, bool withLineBreaks);

// The kinds of bytes a value holds, found in one look over it: what
// HtmlEscape changes without line breaks, a line feed, "%" and "{" (a value
// that could name a field or open a block where it is put in).
enum HtmlValueClass : unsigned { kHtmlEscapes = 1, kHtmlLineFeed = 2, kHtmlPercent = 4, kHtmlOpenBrace = 8 };
unsigned HtmlValueClasses(std::string_view text);

// The body of a JavaScript string literal (single or double quotes): the
// backslash, both quotes, "<", ">", "&", control characters and the line and
// paragraph separators are written as escapes. The result still has to be
// HTML-escaped when it goes into an attribute.
std::string JsStringEscape(std::string_view text);

}  // namespace vek
