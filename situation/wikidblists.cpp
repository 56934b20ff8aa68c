// The database lists of the wiki markup: {kontakt}Name{/kontakt} and its
// five siblings become table rows of the matching master data.
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/db_helpers.h"
#include "core/pagetext.h"
#include "platform/text.h"
#include "situation/wikimarkup.h"
#include "situation/wikiregex.h"

namespace vek {

namespace {

constexpr std::size_t kListTagLimit = 5001;

constexpr std::string_view kContactRow =
    "-|[[service.html?showsite=kontakt&id=%ID%|%NAME%]]<br><i>%FUNKTION%</i>||%ADRESSE%||"
    "%TELEFON_1%<br>%TELEFON_2%<br>%TELEFON_MOBIL%||%FAX%<br><a "
    "href=\"mailto:%EMAIL%\">%EMAIL%</a>||%BEMERKUNG%|-";
constexpr std::string_view kObjectRow =
    "-|[[service.html?showsite=objekt&id=%ID%|%OBJEKT%]]<br><i>%OBJEKTTYP%</i>||%STRASSE% "
    "%HAUSNUMMER%<br>%ORT% - %ORTSTEIL%||%HINWEIS%|-";
constexpr std::string_view kResourceRow = "-|%RUFNAME%||%TYP%||%STANDORT%||%WACHE%||%ZUSATZ%|-";
constexpr std::string_view kEquipmentRow =
    "-|%BEZEICHNUNG%||%ANZAHL% %EINHEIT%||%STANDORT%%RUFNAME%||%BEMERKUNGEN%|-";

// Each kind has its own fixed statement; the value is bound.
std::string_view StatementOf(const WikiDbList& list) {
  if (list.column == "NAME") return "SELECT * FROM KONTAKTE WHERE LOWER(NAME) = LOWER(:wert) LIMIT 350";
  if (list.column == "FUNKTION")
    return "SELECT * FROM KONTAKTE WHERE LOWER(FUNKTION) = LOWER(:wert) LIMIT 350";
  if (list.column == "OBJEKTTYP")
    return "SELECT * FROM OBJEKTE WHERE LOWER(OBJEKTTYP) = LOWER(:wert) LIMIT 350";
  if (list.column == "OBJEKT")
    return "SELECT * FROM OBJEKTE WHERE LOWER(OBJEKT) = LOWER(:wert) LIMIT 350";
  if (list.column == "TYP")
    return "SELECT * FROM EINSATZMITTEL WHERE LOWER(TYP) = LOWER(:wert) LIMIT 350";
  return "SELECT * FROM AUSRUESTUNG WHERE LOWER(KATEGORIE) = LOWER(:wert) LIMIT 350";
}

}  // namespace

const WikiDbList (&WikiDbLists())[6] {
  static const WikiDbList lists[6] = {
      {"kontakt", "KONTAKTE", "NAME", kContactRow},
      {"kontakte", "KONTAKTE", "FUNKTION", kContactRow},
      {"objekte", "OBJEKTE", "OBJEKTTYP", kObjectRow},
      {"objekt", "OBJEKTE", "OBJEKT", kObjectRow},
      {"einsatzmittel", "EINSATZMITTEL", "TYP", kResourceRow},
      {"ausruestung", "AUSRUESTUNG", "KATEGORIE", kEquipmentRow},
  };
  return lists;
}

std::string ConvertDB(std::string text, const WikiDbList& list, Connection& connection) {
  try {
    const std::string tag(list.tag);
    // Without any end tag nothing matches; the search would still try every
    // start tag against the rest of its line.
    wiki::RegexMatch end;
    if (!wiki::WikiRegex(R"({\/)" + tag + "}").Find(text, 0, end)) return text;
    const wiki::WikiRegex regex("{" + tag + R"(}([^\{\|]*)\|?(.*){\/)" + tag + "}");
    const auto matches = regex.FindAll(text, kListTagLimit);
    if (matches.empty()) return text;
    auto query = NewQuery(connection);
    return wiki::ReplaceEachFirst(regex, std::move(text), matches, [&](const wiki::RegexMatch& m) {
      query->SetSQL(StatementOf(list));
      query->SetParam("wert", text::AsciiLower(m.group(1)));
      query->Open();
      std::string rows;
      for (; !query->Eof(); query->Next()) {
        rows += m.group(2).empty() ? std::string(list.rowTemplate) : m.group(2);
        for (int i = 0; i < query->FieldCount(); ++i) {
          const FieldValue field = query->Field(i);
          // Escaped so that neither HTML nor the later markup passes can
          // take anything from the value; a line break shows as one.
          const std::string value = ReplaceAllExact(WikiValueEscape(field.AsString()), "\r", "<br>");
          rows = ReplaceAllText("%" + text::AsciiUpper(field.name()) + "%", value, rows);
        }
      }
      query->Close();
      return rows;
    });
  } catch (const std::exception& e) {
    return std::string("Fehler bei Convert-DB: ") + e.what();
  }
}

}  // namespace vek
