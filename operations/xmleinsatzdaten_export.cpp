// EinsatzToXml: the einsatzdaten document of one operation.
#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/wholenumber.h"
#include "operations/xmleinsatzdaten.h"
#include "platform/germanformat.h"
#include "platform/text.h"

namespace vek {

namespace {

struct Group {
  const char* element;
  const char* sql;  // :n = the operation number
};

// The groups in the document's order; rows of a group by ID.
constexpr Group kGroups[] = {
    {"einsatzkopf", "SELECT * FROM EINSAETZE WHERE EINSATZNUMMER = :n"},
    {"connectdata",
     "SELECT ID, EINSATZNUMMER, TYP, CREATE_USER, TARGET_USER FROM VEKCONNECT_EINSAETZE"
     " WHERE EINSATZNUMMER = :n ORDER BY ID"},
    {"patienten", "SELECT * FROM PATIENTEN WHERE EINSATZNUMMER = :n ORDER BY ID"},
    {"massnahmen", "SELECT * FROM MASSNAHMEN WHERE EINSATZNUMMER = :n ORDER BY ID"},
    {"rueckmeldungen", "SELECT * FROM RUECKMELDUNGEN WHERE EINSATZNUMMER = :n ORDER BY ID"},
    {"einsatzmittel",
     "SELECT E.*, M.STATUS, M.AUFTRAG, M.ABSCHNITT FROM EM_EINSAETZE E"
     " LEFT JOIN EINSATZMITTEL M ON M.RUFNAME = E.RUFNAME WHERE E.EINSATZNUMMER = :n ORDER BY E.ID"},
    {"einsatzverlauf", "SELECT * FROM EINSATZVERLAUF WHERE EINSATZNUMMER = :n ORDER BY ID"},
    {"einsatzabschnitte", "SELECT * FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = :n ORDER BY ID"},
    {"einsaetze_kommunikation",
     "SELECT * FROM EINSAETZE_KOMMUNIKATION WHERE EINSATZNUMMER = :n ORDER BY ID LIMIT 1"},
};

bool LeftOut(const std::string& column) {
  const std::string lower = text::AsciiLower(column);
  return lower == "vekcsrvid" || lower == "vekcuser";
}

// The value in the German text form; date-times always with their time,
// midnight included, since the import reads only that form as a date-time.
std::string ValueText(const FieldValue& f) {
  if (f.IsNull()) return {};
  if (f.type() == FieldType::DateTime || f.type() == FieldType::TimeStamp) {
    const std::tm t = f.AsDateTime();
    return german::FormatDate(t) + " " + german::FormatTime(t);
  }
  return f.AsString();
}

std::string ColumnElement(const FieldValue& f) {
  std::string value = ValueText(f);
  // Coordinates with the decimal point, whatever the regional form.
  if (text::AsciiLower(f.name()).find("koord") != std::string::npos) {
    if (auto comma = value.find(','); comma != std::string::npos) value[comma] = '.';
  }
  return "<" + f.name() + ">" + EinsatzdatenEscape(value) + "</" + f.name() + ">";
}

// The rows of the open query; a row is appended only when it is complete.
void WriteRows(Query& q, const char* element, std::string& out) {
  const std::string open = std::string("<") + element + ">";
  const std::string close = std::string("</") + element + ">";
  for (; !q.Eof(); q.Next()) {
    std::string row = open;
    for (int i = 0; i < q.FieldCount(); ++i) {
      const FieldValue f = q.Field(i);
      if (!LeftOut(f.name())) row += ColumnElement(f);
    }
    row += close;
    out += row;
  }
}

}  // namespace

std::string EinsatzToXml(std::string_view einsatznummer) {
  std::string out = "<einsatzdaten>";
  try {
    if (const auto number = ParseWholeNumber(einsatznummer)) {
      auto con = NewConnection();
      auto q = NewQuery(*con);
      for (const Group& g : kGroups) {
        try {
          q->SetSQL(g.sql);
          q->SetParam("n", DbValue(static_cast<long long>(*number)));
          q->Open();
          WriteRows(*q, g.element, out);
        } catch (const std::exception& e) {
          addlogsync(std::string("Fehler EinsatzToXml (") + g.element + "): " + e.what());
        }
      }
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler EinsatzToXml: ") + e.what());
  }
  out += "</einsatzdaten>";
  return out;
}

}  // namespace vek
