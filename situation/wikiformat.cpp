// FormatWiki, the regex tags and the include expansion.
#include <exception>
#include <memory>
#include <string>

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

std::string Converttag(const std::string& text, std::string_view pattern, std::string_view open,
                       std::string_view close) {
  std::unique_ptr<wiki::WikiRegex> regex;
  std::vector<wiki::RegexMatch> matches;
  try {
    regex = std::make_unique<wiki::WikiRegex>(pattern);
    matches = regex->FindAll(text, kTagMatchLimit);
  } catch (const std::exception& e) {
    return "Fehler bei Converttag (" + std::string(pattern) + "): " + e.what();
  }
  return wiki::ReplaceEachFirst(*regex, text, matches, [&](const wiki::RegexMatch& m) {
    return std::string(open) + m.group(1) + std::string(close);
  });
}

std::string IncludeEntries(const std::string& input, DbPool* pool) {
  std::string text = input;
  try {
    for (int pass = 0; pass < kIncludePasses; ++pass) {
      if (text::AsciiLower(text).find("{eintrag}") == std::string::npos ||
          text.find("{/eintrag}") == std::string::npos)
        break;
      const std::string block = ExtractTagBlock(text, "{eintrag}", "{/eintrag}");
      const auto [category, page] = SplitAddress(TextBetween(block, "{eintrag}", "{/eintrag}"));
      const std::string pageText = GetSQLFieldByParams(kPageTextSql, {category, page}, pool);
      if (pageText.size() > block.size() &&
          text.size() + (pageText.size() - block.size()) > kIncludeMaxBytes)
        break;
      std::string next = ReplaceAllText(block, pageText, text);
      if (next.size() > kIncludeMaxBytes) break;
      text = std::move(next);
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
    for (const WikiDbList& list : WikiDbLists()) text = ConvertDB(text, list, *connection);
    step = 2;
    for (const RegexTag& tag : kFloatTags) text = Converttag(text, tag.pattern, tag.open, tag.close);
    step = 3;
    for (const RegexTag& tag : kInlineTags)
      text = Converttag(text, tag.pattern, tag.open, tag.close);
    text = ReplaceAllExact(text, "\\\\\r", "<br>\r");
    step = 4;
    ConvertLinks(text, pool);
    ConvertTables(text);
    step = 5;
    const auto services = GetPageServices();
    text = ReplaceAllText("{ORGANISATION}", WikiValueEscape(services ? services->organisation : ""),
                          text);
    text = ReplaceAllText("{WIKI}", WikiValueEscape(address), text);
    text = ConvertFiles(text);
    text = ReplaceAllText("{FUNKTION}", session ? HtmlEscape(session->Value("funktion"), false) : "",
                          text);
    text = ReplaceAllText("{BENUTZER}",
                          session ? HtmlEscape(session->Value("benutzer"), false)
                                  : std::string("Nicht angemeldet."),
                          text);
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
