/*
 * Replaces the {tableau} blocks of a page with HTML grids read from the database. ExpandTableaus
 * takes the first block, has BuildTableau make the table for its id and puts that in place of the
 * block, round by round until no pair of tags is left. BuildTableau reads the board's size first
 * and its cells second; rows with a call sign go to TableauUnitCell, the others become labels.
 * Nothing is kept between calls, and exceptions end inside these three functions as a partial
 * table, an error text or the unchanged page.
 */
#include "core/statusboard.h"

#include <cctype>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/db_helpers.h"
#include "core/db_query.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pagetext.h"
#include "core/serveroptions.h"
#include "core/tagblocks.h"

namespace vek {

namespace {

constexpr std::string_view kOpen = "{tableau}";
constexpr std::string_view kClose = "{/tableau}";

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes of UTF-8 text can have as plain char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A column the query lacks and a NULL both give the empty text, so callers test only for empty.
std::string CellText(const Query& q, std::string_view field) {
  const int i = q.FieldIndex(field);
  if (i < 0) return {};
  const FieldValue v = q.Field(i);
  return v.IsNull() ? std::string() : v.AsString();
}

// As CellText: a missing column and NULL both count as 0.
long long CellInt(const Query& q, std::string_view field) {
  const int i = q.FieldIndex(field);
  if (i < 0) return 0;
  const FieldValue v = q.Field(i);
  return v.IsNull() ? 0 : v.AsInteger();
}

// Trims white space at both ends, so "{tableau} 7 {/tableau}" looks up the ID "7".
std::string BoardIdValue(std::string_view id) {
  std::string s(id);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

}  // namespace

std::string TableauUnitCell(const Query& row, const ServerOptions& options) {
  try {
    const std::string einsatz = CellText(row, "EINSATZ");
    const std::string status = CellText(row, "STATUS");
    // The order of the tests decides: an EINSATZ wins over any status, then comes the not-ready
    // status, then the first four characters of StatusReihenfolge. If that is "12345678", status
    // "3" is found in "1234" and gives undisponiertcolor, while "7" keeps einsatzklarcolor. The
    // empty status is excluded there because find would report it at position 0.
    std::int32_t color = options.einsatzklarcolor;
    if (!einsatz.empty()) {
      color = options.disponiertcolor;
    } else if (status == options.nichteinsatzklarstatus) {
      color = options.nichteinsatzklarcolor;
    } else if (!status.empty() &&
               options.StatusReihenfolge.substr(0, 4).find(status) != std::string::npos) {
      color = options.undisponiertcolor;
    }
    std::string cell = "<td style=\"width: 165px; background: " + ColorToHTML(color) +
                       "\">%RUFNAME%</td><td style=\"background:%STATUSFARBE%; width: 35px; "
                       "padding: 5px; padding-top: 2px; padding-bottom: 2px\">"
                       "<center><b>%STATUS%</b><br><span style=\"font-size: "
                       "7pt\">%TZEIT%</span></center></td>";
    // Every column of the row may fill a placeholder of its own name. The closing percent sign is
    // part of the search, so filling %STATUS% leaves %STATUSFARBE% for the step below.
    for (int i = 0; i < row.FieldCount(); ++i) {
      const FieldValue v = row.Field(i);
      const std::string value = v.IsNull() ? std::string() : v.AsString();
      cell = ReplaceAllExact(cell, "%" + Upper(v.name()) + "%", HtmlEscape(value, false));
      if (v.name() == "STATUS") {
        cell = ReplaceAllExact(cell, "%STATUSFARBE%", options.StatusColorHTML(value));
      }
    }
    return cell;
  } catch (const std::exception& e) {
    // The error text takes the place of the cells, so it is escaped like any other value.
    return std::string("Error ") + HtmlEscape(e.what(), false);
  }
}

std::string BuildTableau(std::string_view id, const ServerOptions& options, DbPool* pool) {
  std::string html;
  try {
    auto con = NewConnection(pool);
    auto q = NewQuery(*con);
    q->SetSQL("SELECT WIDTH, HEIGHT FROM TABLEAUS WHERE ID = :id");
    q->SetParam("id", DbValue(BoardIdValue(id)));
    q->Open();
    // Both sizes must be read before SetSQL reuses the query for the cells. An unknown board gives
    // 0 by 0, a table without rows.
    const long long width = q->Eof() ? 0 : CellInt(*q, "WIDTH");
    const long long height = q->Eof() ? 0 : CellInt(*q, "HEIGHT");
    // The LEFT JOIN keeps label rows, which have no matching resource. The order by T.ID settles
    // which row is shown when several share a place: the one with the lowest ID.
    q->SetSQL(
        "SELECT T.*, E.STATUS, E.EINSATZ, TIME(E.ZEITSTEMPEL) AS TZEIT FROM TABLEAUS_EM T "
        "LEFT JOIN EINSATZMITTEL E ON E.RUFNAME = T.RUFNAME WHERE T.TABLEAUID = :id "
        "ORDER BY T.ID");
    q->SetParam("id", DbValue(BoardIdValue(id)));
    q->Open();
    // The text is first set here, so a failure in either query gives an empty result. A column
    // counts 200 px, the 165 and 35 px of the two unit cells; a board 3 wide gets 600px.
    html = "<table class=\"table cell-border table-border compact border bordered\" "
           "style=\"width: " +
           std::to_string(width * 200) + "px\">";
    // Each cell shows the first row of its place. The places are read once
    // (the search below compares numbers only); a place that cannot be read
    // fails the search that reaches it, which ends the board there.
    struct Place {
      long long value = 0;
      std::optional<std::string> error;
    };
    auto place = [&](int field) {
      Place p;
      try {
        // A missing column leaves 0, which matches no place because rows and columns count from 1.
        if (field >= 0) {
          const FieldValue v = q->Field(field);
          p.value = v.IsNull() ? 0 : v.AsInteger();
        }
      } catch (const std::exception& e) {
        p.error = e.what();
      }
      return p;
    };
    const int zeileField = q->FieldIndex("ZEILE");
    const int spalteField = q->FieldIndex("SPALTE");
    std::vector<std::pair<Place, Place>> places;
    places.reserve(q->RecordCount());
    for (q->First(); !q->Eof(); q->Next()) places.emplace_back(place(zeileField), place(spalteField));
    // Gives the index of the first row at the place. An unreadable SPALTE matters only once its
    // ZEILE matches, since other rows are passed over before it is looked at.
    auto rowOf = [&](long long zeile, long long spalte) -> std::optional<std::size_t> {
      for (std::size_t r = 0; r < places.size(); ++r) {
        const auto& [z, s] = places[r];
        if (z.error) throw std::runtime_error(*z.error);
        if (z.value != zeile) continue;
        if (s.error) throw std::runtime_error(*s.error);
        if (s.value == spalte) return r;
      }
      return std::nullopt;
    };
    for (long long zeile = 1; zeile <= height; ++zeile) {
      html += "<tr>\n";
      for (long long spalte = 1; spalte <= width; ++spalte) {
        const std::optional<std::size_t> at = rowOf(zeile, spalte);
        if (at) {
          // The index counts rows in the order in which places was filled, so stepping from the
          // first row reaches the same one.
          q->First();
          for (std::size_t r = 0; r < *at; ++r) q->Next();
        }
        if (!at) {
          // Spans two columns because a unit cell consists of two td elements.
          html += "<td colspan=\"2\" style=\"width: 200px\">&nbsp;</td>";
        } else if (!CellText(*q, "RUFNAME").empty()) {
          html += TableauUnitCell(*q, options);
        } else {
          // A background of 0, which NULL also gives, is shown as white; a text colour of 0 is
          // passed on as it is.
          const auto bg = static_cast<std::int32_t>(CellInt(*q, "FARBE_BG"));
          const auto fg = static_cast<std::int32_t>(CellInt(*q, "FARBE_FG"));
          html += "<td colspan=\"2\" style=\"width: 200px; background: " +
                  (bg == 0 ? std::string("#ffffff") : ColorToHTML(bg)) +
                  "\"><center><span style=\"color: " + ColorToHTML(fg) + "\">" +
                  HtmlEscape(CellText(*q, "TEXT"), false) + "</span></center></td>";
        }
      }
      html += "\n</tr>\n";
    }
    html += "</table>";
  } catch (const std::exception&) {
    // The board ends where it got.
  }
  return html;
}

std::string ExpandTableaus(const std::string& text, const ServerOptions& options, DbPool* pool) {
  std::string result = text;
  try {
    // Each round removes at least one opening tag, so the number of rounds
    // is bounded by the tags in the page.
    for (int rounds = 0; rounds < 10000; ++rounds) {
      if (!ContainsText(result, kOpen) || !ContainsText(result, kClose)) break;
      const std::string block = ExtractTagBlock(result, kOpen, kClose);
      // TextBetween compares exactly, hence the lower-cased block. The id is lowered with it:
      // "{Tableau}A1{/TABLEAU}" asks for "a1".
      const std::string id = TextBetween(Lower(block), kOpen, kClose);
      // Other copies of the block go in the same round. If the closing tag stands only before the
      // opening one, the block is the 9 characters "{tableau}" and the id is empty.
      std::string next = ReplaceAllText(block, BuildTableau(id, options, pool), result);
      // Without a change the next round would find the same block and build the same board again.
      if (next == result) break;
      result = std::move(next);
    }
    return result;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Erstellen des Tableaus. (") + e.what() + ")");
    // Gives back the text as it came in, without the boards finished in earlier rounds.
    return text;
  }
}

}  // namespace vek
