// FormatWiki, the regex tags and the include expansion.
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/db_helpers.h"
#include "core/htmlescape.h"
#include "core/pageservices.h"
#include "core/pagetext.h"
#include "core/tagblocks.h"
#include "platform/text.h"
#include "situation/wikimarkup.h"
#include "situation/wikiregex.h"

namespace vek {

namespace {

constexpr std::size_t kTagMatchLimit = 2001;
constexpr int kIncludePasses = 76;
// Includes that include themselves more than once would double the text on
// every pass; the expansion stops before the text passes this size.
constexpr std::size_t kIncludeMaxBytes = 8u << 20;

constexpr std::string_view kPageTextSql =
    "SELECT WIKI FROM wiki_eintraege  WHERE LOWER(KATEGORIE) = :param1 AND LOWER(BEZEICHNUNG) = "
    ":param2 LIMIT 1";

struct RegexTag {
  std::string_view pattern, open, close;
};

// The float tags, then the inline tags, in the order they are converted.
constexpr RegexTag kFloatTags[] = {
    {R"(==([ \t\n\r]*)\[\()", "==", "<div style=\"float:left; width: 100%\">[("},
    {R"(\)\]([\n\r]{3}))", ")]</div>", ""},
};
constexpr RegexTag kInlineTags[] = {
    {R"((?::{0})\/\/(.+?)\/\/)", "<i>", "</i>"},
    {R"(=====(.+?)=====)", "<h1>", "</h1>"},
    {R"(====(.+?)====)", "<h2>", "</h2>"},
    {R"(===(.+?)===)", "<h4>", "</h4>"},
    {R"(==(.+?)==)", "<h5>", "</h5>"},
    {R"(##(.+?)##)", "<p style=\"font-size: 14px\">", "</p>"},
    {R"(\*\*(.+?)\*\*)", "<b>", "</b>"},
    {R"(__(.+?)__)", "<u>", "</u>"},
    {R"(  \* (.*))", "<ul><li style=\"font-size: 14px\">", "</li></ul>"},
    {R"(\>\> (.*))", "<blockquote class=\"bd-gray\"><p>", "</p></blockquote>"},
};

// Category and page of an address: before and after the first ":" (no
// colon: no category and the whole text), lower-cased.
std::pair<std::string, std::string> SplitAddress(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return {"", text::AsciiLower(address)};
  return {text::AsciiLower(address.substr(0, colon)), text::AsciiLower(address.substr(colon + 1))};
}

// Every occurrence of a placeholder (in any letter case) replaced; a page
// without it is left as it is.
void ReplacePlaceholder(std::string& text, std::string_view placeholder, std::string_view value) {
  if (text::FindNoCase(text, placeholder) != std::string::npos) text = ReplaceAllText(placeholder, value, text);
}

// Every occurrence of search (in any letter case, left to right, as
// ReplaceAllText) replaced, or nothing once the result would pass max bytes:
// the search stops there instead of building a text that is thrown away.
std::optional<std::string> ReplaceAllWithin(const std::string& text, std::string_view search,
                                            std::string_view with, std::size_t max) {
  if (search.empty()) return text.size() > max ? std::nullopt : std::optional<std::string>(text);
  const bool grows = with.size() > search.size();
  std::string out;
  out.reserve(std::min(text.size(), max));
  std::size_t pos = 0;
  for (std::size_t at = text::FindNoCase(text, search); at != std::string::npos;
       at = text::FindNoCase(text, search, pos)) {
    out.append(text, pos, at - pos);
    out.append(with);
    pos = at + search.size();
    // A longer replacement only grows the text: the rest comes on top of
    // what is built so far.
    if (grows && out.size() + (text.size() - pos) > max) return std::nullopt;
  }
  out.append(text, pos, std::string::npos);
  if (out.size() > max) return std::nullopt;
  return out;
}

}  // namespace

std::string WikiValueEscape(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 16);
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': case '{': case '}': case '[': case ']': case '(': case ')': case '|':
      case '*': case '/': case '_': case '#': case '=': case '-': case '^': case '\\':
      case '%': case '~':
        out += "&#" + std::to_string(static_cast<int>(static_cast<unsigned char>(c))) + ";";
        break;
      default: out += c;
    }
  }
  return out;
}

std::string Converttag(std::string text, std::string_view pattern, std::string_view open,
                       std::string_view close) {
  std::unique_ptr<wiki::WikiRegex> regex;
  std::vector<wiki::RegexMatch> matches;
  try {
    regex = std::make_unique<wiki::WikiRegex>(pattern);
    matches = regex->FindAll(text, kTagMatchLimit);
  } catch (const std::exception& e) {
    return "Fehler bei Converttag (" + std::string(pattern) + "): " + e.what();
  }
  if (matches.empty()) return text;
  return wiki::ReplaceEachFirst(*regex, std::move(text), matches, [&](const wiki::RegexMatch& m) {
    return std::string(open) + m.group(1) + std::string(close);
  });
}

std::string IncludeEntries(const std::string& input, DbPool* pool) {
  std::string text = input;
  try {
    for (int pass = 0; pass < kIncludePasses; ++pass) {
      if (text::FindNoCase(text, "{eintrag}") == std::string::npos ||
          text.find("{/eintrag}") == std::string::npos)
        break;
      const std::string block = ExtractTagBlock(text, "{eintrag}", "{/eintrag}");
      const auto [category, page] = SplitAddress(TextBetween(block, "{eintrag}", "{/eintrag}"));
      const std::string pageText = GetSQLFieldByParams(kPageTextSql, {category, page}, pool);
      std::optional<std::string> next = ReplaceAllWithin(text, block, pageText, kIncludeMaxBytes);
      if (!next) break;
      text = std::move(*next);
    }
  } catch (const std::exception& e) {
    return std::string("Fehler beim Übernehmen der Wiki-Seite ") + e.what();
  }
  return text;
}

std::string FormatWiki(const std::string& input, std::string_view address, WebSession* session,
                       DbPool* pool) {
  int step = 0;
  try {
    std::unique_ptr<Connection> connection = NewConnection(pool);
    std::string text = input;
    step = 1;
    // Each pass hands the text on and gets it back, so that a pass without
    // a match costs a search, not a copy of the page.
    for (const WikiDbList& list : WikiDbLists()) text = ConvertDB(std::move(text), list, *connection);
    step = 2;
    for (const RegexTag& tag : kFloatTags)
      text = Converttag(std::move(text), tag.pattern, tag.open, tag.close);
    step = 3;
    for (const RegexTag& tag : kInlineTags)
      text = Converttag(std::move(text), tag.pattern, tag.open, tag.close);
    if (text.find("\\\\\r") != std::string::npos) text = ReplaceAllExact(text, "\\\\\r", "<br>\r");
    step = 4;
    ConvertLinks(text, pool);
    ConvertTables(text);
    step = 5;
    const auto services = GetPageServices();
    ReplacePlaceholder(text, "{ORGANISATION}", WikiValueEscape(services ? services->organisation : ""));
    ReplacePlaceholder(text, "{WIKI}", WikiValueEscape(address));
    text = ConvertFiles(std::move(text));
    ReplacePlaceholder(text, "{FUNKTION}", session ? HtmlEscape(session->Value("funktion"), false) : "");
    ReplacePlaceholder(text, "{BENUTZER}",
                       session ? HtmlEscape(session->Value("benutzer"), false) : std::string("Nicht angemeldet."));
    step = 6;
    connection.reset();
    step = 7;
    return text;
  } catch (const std::exception& e) {
    return (step > 0 ? std::to_string(step) : std::string()) +
           "Fehler beim Formatieren der Wiki-Seite: " + e.what();
  }
}

}  // namespace vek
