// Links, tiles, page buttons and tables of the wiki markup.
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "core/db_helpers.h"
#include "core/pagetext.h"
#include "platform/text.h"
#include "situation/wikimarkup.h"
#include "situation/wikiregex.h"

namespace vek {

namespace {

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
constexpr int kTableLimit = 2001;
constexpr int kRowLimit = 100001;

constexpr std::string_view kPageIdSql =
    "SELECT ID FROM wiki_eintraege WHERE LOWER(KATEGORIE) = :param1 AND LOWER(BEZEICHNUNG) = "
    ":param2 LIMIT 1";

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
// A text shorter than start gives false, since substr cuts the length to what is there instead of
// raising.
bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

// Collects the matches before anything is replaced, so what build returns does not add matches to
// the same pass. A text without a match is left untouched.
void ReplacePass(std::string& text, std::string_view pattern,
                 const std::function<std::string(const wiki::RegexMatch&)>& build) {
  const wiki::WikiRegex regex(pattern);
  std::vector<wiki::RegexMatch> matches = regex.FindAll(text, kNoLimit);
  if (!matches.empty()) text = wiki::ReplaceEachFirst(regex, std::move(text), matches, build);
}

// Group 1 is "^" or empty, group 2 the target and group 3 the shown text. For
// "[[Technik:Pumpe|Pumpen]]" the address becomes "service.html?wiki=Technik:Pumpe".
std::string Link(const wiki::RegexMatch& m, DbPool* pool) {
  const std::string& target = m.group(2);
  std::string address;
  std::string extra;
  if (Contains(target, "http://") || Contains(target, "https://") || Contains(target, "mailto:")) {
    address = target;
    extra = " target=\"blank\" ";
  } else {
    // Addresses of the service itself are kept whole; any other target is taken as the address of
    // a wiki page.
    address = StartsWith(target, "service.html?") ? target : "service.html?wiki=" + target;
  }
  // The button form returns before the page lookup, so it costs no query and looks the same
  // whether or not the page exists.
  if (!m.group(1).empty())
    return "<a href=\"" + address + "\"" +
           " class=\"button bg-hover-white large\" style=\"width:200px; margin-bottom: 8px\"" +
           extra + ">" + m.group(3) + "</a>";
  std::string classText = "  class=\"fg-darkRed\"";
  // Plain wiki links run one query each to see if the page exists, and are orange if no ID comes
  // back. The statement compares lower-cased columns, so the parameters must be lower-cased too:
  // "Technik:Pumpe" is looked up as "technik" and "pumpe". Without a colon the category is empty.
  if (StartsWith(address, "service.html?wiki=")) {
    const std::string lower = text::AsciiLower(target);
    const std::size_t colon = lower.find(':');
    const std::string category = colon == std::string::npos ? "" : lower.substr(0, colon);
    const std::string page = colon == std::string::npos ? lower : lower.substr(colon + 1);
    if (GetSQLFieldByParams(kPageIdSql, {category, page}, pool).empty())
      classText = " class=\"fg-orange\"";
  }
  return "<a href=\"" + address + "\"" + classText + extra + ">" + m.group(3) + "</a>";
}

std::string Tile(const wiki::RegexMatch& m) {
  const std::string& target = m.group(1);
  std::string address;
  std::string extra;
  if (Contains(target, "http://") || Contains(target, "mailto:") || Contains(target, "https://")) {
    address = target;
    extra = " target=\"blank\" ";
  } else if (StartsWith(target, "_")) {
    // The underscore is dropped and the first colon separates two script arguments: "_a:b" gives
    // loaddiv('a','b'). Further colons stay in the second argument.
    address = "javascript:loaddiv('" + ReplaceFirstExact(target.substr(1), ":", "','") + "')";
  } else {
    address = "service.html?wiki=" + target;
  }
  const std::string& label = m.group(2);
  std::string caption;
  std::string icon;
  // "Lager--home" gives the caption "Lager" and the icon class "mif-home". Without "--" the label
  // supplies only the icon and the caption stays empty.
  if (const std::size_t dash = label.find("--"); dash != std::string::npos) {
    caption = label.substr(0, dash);
    icon = label.substr(dash + 2);
  } else {
    icon = text::Utf8Copy(label, 2, text::Utf8Length(label));
  }
  return "<a href=\"" + address + "\"" + extra +
         "><div data-role=\"tile\" data-size=\"medium\" class=\"fg-white place-left mr-2 mb-2\" "
         "style=\"background: #4E4E4E\"><span class=\"icon mif-" +
         icon + "\"></span><span class=\"branding-bar\">" + caption + "</span></div></a>";
}

std::string PageButton(const wiki::RegexMatch& m) {
  std::string address = "service.html?wiki=" + m.group(1);
  // The pattern demands both bars, so a button without values is written "((Seite|Text|))"; the
  // empty group then leaves the parameter out.
  if (!m.group(3).empty()) address += "&values=" + m.group(3);
  return "<a href=\"" + address + "\" class=\"button alert large outline rounded m-8\">" +
         m.group(2) + "</a>";
}

}  // namespace

void ConvertLinks(std::string& text, DbPool* pool) {
  // Excluding "[" from both groups keeps a match from running on into the next link. The passes
  // run one after another over the same text, so each sees the HTML written by the one before.
  ReplacePass(text, R"(\[\[(\^?)([^\[]*)\|([^\[]*)\]\])",
              [&](const wiki::RegexMatch& m) { return Link(m, pool); });
  ReplacePass(text, R"(\[\(([^\[]*)\|([^\[]*)\)\])", Tile);
  ReplacePass(text, R"(\(\(([^\(]*)\|([^\(]*)\|([^\(]*)\)\))", PageButton);
}

// Pairs the markers from the front of the text, so each converted table uses up two of them and
// tables can't be nested. Cell text is inserted as it stands, without escaping.
bool ConvertTables(std::string& text) {
  bool converted = false;
  for (int n = 0; n < kTableLimit && Contains(text, "---"); ++n) {
    const std::size_t open = text.find("---");
    const std::size_t close = text.find("---", open + 3);
    // A marker without a partner ends the search and stays in the page as plain text.
    if (close == std::string::npos) break;
    // For "---ab---" open is 0 and close is 5, so inner is the two characters "ab" and the
    // replacement further down covers all eight. Six dashes in a row give an empty table.
    const std::string inner = text.substr(open + 3, close - open - 3);
    try {
      std::string rows = inner;
      // Row starts are replaced one at a time, grey first; the replacements
      // hold no "-|", so the search goes on behind each of them.
      std::size_t from = 0;
      // Row starts must go before "||" is replaced: in "-|||b|-" the first two characters open the
      // row and the next two end an empty cell. The other way round, "||" would swallow the bar of
      // the row start. The counter begins anew for each table, so its first row is grey.
      for (int r = 0; r < kRowLimit; ++r) {
        const std::size_t at = rows.find("-|", from);
        if (at == std::string::npos) break;
        const std::string_view start =
            r % 2 == 0 ? "<tr style=\"background: #eaeaea;\"><td>" : "<tr><td>";
        rows.replace(at, 2, start);
        from = at + start.size();
      }
      rows = ReplaceAllExact(rows, "|-", "</td></tr>");
      rows = ReplaceAllExact(rows, "||", "</td><td>");
      rows = ReplaceAllExact(rows, "^|", "<thead><tr><th>");
      rows = ReplaceAllExact(rows, "|^", "</th></tr></thead>");
      // Comes after both header marks, so that "|^^|", one header directly followed by another, is
      // read as an end and a start and not as a cell border.
      rows = ReplaceAllExact(rows, "^^", "</th><th>");
      // The first "---" + inner text + "---" is the one just read.
      text.replace(open, close + 3 - open,
                   "<table class=\"table table-border row-border cell-border striped\" "
                   "style=\"width: 100%\">" +
                       text::Trim(rows) + "</table>");
      converted = true;
    } catch (const std::exception&) {
      // a table that fails stays as it is; the next one is tried
    }
  }
  return converted;
}

}  // namespace vek
