// The wiki markup: FormatWiki turns a page (already placed into the master
// template) into HTML, in a fixed order of passes over the whole text:
//   1 database lists   {kontakt}Wert|Zeile{/kontakt} and five more kinds
//   2 tile floats      "==" before "[(" and ")]" before three line breaks
//   3 inline tags      //kursiv//, =====H1===== ... ==H5==, ##Absatz##,
//                      **fett**, __unterstrichen__, "  * Punkt", ">> Zitat",
//                      and "\\" at a line end as <br>
//   4 links and tables [[Ziel|Text]], [[^Ziel|Text]], [(Ziel|Titel--Symbol)],
//                      ((Seite|Text|Werte)), ---^|Kopf^^Kopf|^ -|Zelle||Zelle|----
//   5 placeholders     {ORGANISATION}, {WIKI}, {{Kat:Datei|Optionen}},
//                      {FUNKTION}, {BENUTZER}
// IncludeEntries replaces {eintrag}Kat:Seite{/eintrag} by the text of that
// page before. Page text is written by administrators and stays raw HTML;
// values from requests, the session and the database lists are escaped.
// Page text never reaches an SQL text: the lists run fixed statements with
// the value bound.
#pragma once

#include <string>
#include <string_view>

#include "core/websession.h"

namespace vek {

class Connection;
class DbPool;

// Every pass of a page; address fills {WIKI}. Errors of a step give the
// step's number followed by "Fehler beim Formatieren der Wiki-Seite: " and
// the message as the whole result.
std::string FormatWiki(const std::string& text, std::string_view address, WebSession* session,
                       DbPool* pool = nullptr);

// Include expansion (at most 76 passes).
std::string IncludeEntries(const std::string& text, DbPool* pool = nullptr);

// One kind of database list.
struct WikiDbList {
  std::string_view tag;
  std::string_view table;
  std::string_view column;
  std::string_view rowTemplate;  // the default row template
};
// The six kinds in the order they are converted.
const WikiDbList (&WikiDbLists())[6];
// The passes take the text by value: a caller that gives it up
// (std::move) has it back without a copy when the pass finds nothing.
std::string ConvertDB(std::string text, const WikiDbList& list, Connection& connection);

// One regex tag: open + group 1 + close for each match (at most 2001). A
// pattern that does not compile or fails on the first search gives
// "Fehler bei Converttag (" + pattern + "): " + message; a failure while
// replacing raises.
std::string Converttag(std::string text, std::string_view pattern, std::string_view open,
                       std::string_view close);

// Links, button links, tiles and page buttons; raises on failure.
void ConvertLinks(std::string& text, DbPool* pool = nullptr);
// Tables between "---" markers; true when one was converted.
bool ConvertTables(std::string& text);
// File links and images of the wiki folder.
std::string ConvertFiles(std::string text);

// A request value for an attribute or the text of a page that the markup
// passes still run over: HTML-escaped, and the characters the markup is
// made of written as numeric references, so no pass can turn the value into
// markup of its own.
std::string WikiValueEscape(std::string_view value);

}  // namespace vek
