// EinsatzToXml: the einsatzdaten document of one operation.
#include <exception>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/wholenumber.h"
#include "operations/exportbatches.h"
#include "operations/xmleinsatzdaten.h"
#include "platform/text.h"

namespace vek {

namespace {

struct Group {
  const char* element;
  ExportRows rows;  // :n = the operation number; rows of a group by ID
  bool batched;     // false: the group is one row at most
};

// The groups in the document's order.
constexpr Group kGroups[] = {
    {"einsatzkopf", {"SELECT *", "FROM EINSAETZE WHERE EINSATZNUMMER = :n", nullptr}, false},
    {"connectdata",
     {"SELECT ID, EINSATZNUMMER, TYP, CREATE_USER, TARGET_USER", "FROM VEKCONNECT_EINSAETZE WHERE EINSATZNUMMER = :n",
      "ID"},
     true},
    {"patienten", {"SELECT *", "FROM PATIENTEN WHERE EINSATZNUMMER = :n", "ID"}, true},
    {"massnahmen", {"SELECT *", "FROM MASSNAHMEN WHERE EINSATZNUMMER = :n", "ID"}, true},
    {"rueckmeldungen", {"SELECT *", "FROM RUECKMELDUNGEN WHERE EINSATZNUMMER = :n", "ID"}, true},
    {"einsatzmittel",
     {"SELECT E.*, M.STATUS, M.AUFTRAG, M.ABSCHNITT",
      "FROM EM_EINSAETZE E LEFT JOIN EINSATZMITTEL M ON M.RUFNAME = E.RUFNAME WHERE E.EINSATZNUMMER = :n", "E.ID"},
     true},
    {"einsatzverlauf", {"SELECT *", "FROM EINSATZVERLAUF WHERE EINSATZNUMMER = :n", "ID"}, true},
    {"einsatzabschnitte", {"SELECT *", "FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = :n", "ID"}, true},
    {"einsaetze_kommunikation",
     {"SELECT *", "FROM EINSAETZE_KOMMUNIKATION WHERE EINSATZNUMMER = :n ORDER BY ID LIMIT 1", nullptr}, false},
};

bool LeftOut(const std::string& column) {
  const std::string lower = text::AsciiLower(column);
  return lower == "vekcsrvid" || lower == "vekcuser";
}

// The value in the German text form appended to out; date-times always
// with their time, midnight included, since the import reads only that form
// as a date-time.
void AppendValueText(std::string& out, const FieldValue& f) {
  if (f.IsNull()) return;
  const std::size_t from = out.size();
  f.AppendString(out);
  // The German form of a date-time leaves out the time at midnight.
  if ((f.type() == FieldType::DateTime || f.type() == FieldType::TimeStamp) && out.size() - from == 10)
    out += " 00:00:00";
}

// A column of a group's rows as the document writes it, worked out once
// for the rows of a statement.
struct Column {
  int index;
  bool coordinates;  // with the decimal point, whatever the regional form
};

std::vector<Column> ColumnsOf(const Query& q) {
  std::vector<Column> out;
  for (int i = 0; i < q.FieldCount(); ++i) {
    const std::string& name = q.Fields()[static_cast<std::size_t>(i)].name;
    if (!LeftOut(name)) out.push_back({i, text::AsciiLower(name).find("koord") != std::string::npos});
  }
  return out;
}

void AppendColumnElement(std::string& row, std::string& value, const FieldValue& f, const Column& c) {
  value.clear();
  AppendValueText(value, f);
  if (c.coordinates) {
    if (auto comma = value.find(','); comma != std::string::npos) value[comma] = '.';
  }
  row += '<';
  row += f.name();
  row += '>';
  AppendEinsatzdatenEscaped(row, value);
  row += "</";
  row += f.name();
  row += '>';
}

// The rows of the open query, each written whole.
void WriteRows(Query& q, const char* element, std::string& row, ExportSink& out) {
  const std::string open = std::string("<") + element + ">";
  const std::string close = std::string("</") + element + ">";
  const std::vector<Column> columns = ColumnsOf(q);
  std::string value;
  for (; !q.Eof(); q.Next()) {
    row = open;
    for (const Column& c : columns) AppendColumnElement(row, value, q.Field(c.index), c);
    row += close;
    out.Write(row);
  }
}

void WriteGroup(Connection& con, const Group& g, long long number, std::size_t batchRows, std::string& row,
                ExportSink& out) {
  if (!g.batched) {
    auto q = NewQuery(con);
    q->SetSQL(std::string(g.rows.columns) + " " + g.rows.from);
    q->SetParam("n", DbValue(number));
    q->Open();
    WriteRows(*q, g.element, row, out);
    return;
  }
  ExportBatches batches(con, g.rows, DbValue(number), batchRows);
  while (batches.Next()) WriteRows(batches.rows(), g.element, row, out);
}

}  // namespace

void EinsatzToXml(std::string_view einsatznummer, ExportSink& out, std::size_t batchRows) {
  out.Write("<einsatzdaten>");
  try {
    if (const auto number = ParseWholeNumber(einsatznummer)) {
      auto con = NewConnection();
      std::string row;
      for (const Group& g : kGroups) {
        try {
          WriteGroup(*con, g, static_cast<long long>(*number), batchRows, row, out);
        } catch (const ExportWriteError&) {
          throw;
        } catch (const std::exception& e) {
          addlogsync(std::string("Fehler EinsatzToXml (") + g.element + "): " + e.what());
        }
      }
    }
  } catch (const ExportWriteError&) {
    throw;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler EinsatzToXml: ") + e.what());
  }
  out.Write("</einsatzdaten>");
}

std::string EinsatzToXml(std::string_view einsatznummer) {
  std::string doc;
  StringSink sink(doc);
  EinsatzToXml(einsatznummer, sink);
  return doc;
}

}  // namespace vek
