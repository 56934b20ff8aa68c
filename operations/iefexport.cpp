// The IEF document of one operation, written member by member.
#include <ctime>
#include <optional>
#include <utility>

#include "core/db_helpers.h"
#include "core/json.h"
#include "core/json_record.h"
#include "operations/exportbatches.h"
#include "operations/ief.h"

namespace vek {

namespace {

// The zero date of the date-time scale (30.12.1899), written for an
// operation without opening time: -2209161600.
std::tm ZeroDate() {
  std::tm t{};
  t.tm_year = -1;
  t.tm_mon = 11;
  t.tm_mday = 30;
  t.tm_isdst = -1;
  return t;
}

std::string Text(const Query& q, std::string_view field) { return q.Eof() ? std::string() : q.Field(field).AsString(); }

// "\"name\": {" + members + "}".
std::string PairObject(std::string_view name, std::string_view members) {
  return "\"" + std::string(name) + "\": {" + std::string(members) + "}";
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

// String members, each from a column of the row: {member, column}, in order.
std::string TextMembers(const Query& q,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out;
  for (const auto& [member, column] : members) {
    if (!out.empty()) out += ',';
    out += JSONPairString(member, Text(q, column));
  }
  return out;
}

// "officerInCharge" with name, callsign and channel from these columns.
std::string OfficerInCharge(const Query& q, std::string_view name, std::string_view callsign,
                            std::string_view channel) {
  return PairObject("officerInCharge",
                    TextMembers(q, {{"name", name}, {"callsign", callsign}, {"channel", channel}}));
}

std::unique_ptr<Query> Select(Connection& con, std::string_view sql, std::optional<long long> number) {
  auto q = NewQuery(con);
  q->SetSQL(sql);
  // A text that is no operation number finds no row (the server would read
  // "12abc" as 12).
  q->SetParam("einsatz", number ? DbValue(*number) : DbValue());
  q->Open();
  return q;
}

std::string BasicData(Connection& con, std::optional<long long> number) {
  auto op = Select(con,
                   "SELECT INTERNE_NUMMER, EINSATZNUMMER, EROEFF, STICHWORT_KLARTEXT, SCHLAGWORT, MELDUNG,"
                   " MELDENDER, MELDEWEG_TELEFON, STRASSE, HAUSNUMMER, ORT, OBJEKTNAME, ORTSTEIL, KOORDX, KOORDY"
                   " FROM EINSAETZE WHERE EINSATZNUMMER = :einsatz",
                   number);
  auto contact = Select(con,
                        "SELECT EL_NAME, EL_RUFNAME, EL_KANAL FROM EINSAETZE_KOMMUNIKATION"
                        " WHERE EINSATZNUMMER = :einsatz ORDER BY ID LIMIT 1",
                        number);
  const bool row = !op->Eof();
  const bool eroeff = row && !op->Field("EROEFF").IsNull();
  std::string out =
      Join({TextMembers(*op, {{"externalNumber", "INTERNE_NUMMER"}, {"externalId", "EINSATZNUMMER"}}),
            JSONPairDateTime("alarmTime", eroeff ? op->Field("EROEFF").AsDateTime() : ZeroDate()),
            TextMembers(*op, {{"keyword", "STICHWORT_KLARTEXT"}, {"phrase", "SCHLAGWORT"}, {"situation", "MELDUNG"}})});
  if (!contact->Eof()) {
    out += ',';
    out += OfficerInCharge(*contact, "EL_NAME", "EL_RUFNAME", "EL_KANAL");
  }
  out += ',';
  out += PairObject("reporter", TextMembers(*op, {{"name", "MELDENDER"}, {"phone", "MELDEWEG_TELEFON"}}));
  const std::string complete = Text(*op, "STRASSE") + " " + Text(*op, "HAUSNUMMER") + ", " + Text(*op, "ORT");
  const std::string detailed = TextMembers(*op, {{"objectName", "OBJEKTNAME"}, {"street", "STRASSE"},
                                                 {"housenumber", "HAUSNUMMER"}, {"city", "ORT"},
                                                 {"district", "ORTSTEIL"}});
  const std::string geo = Join({JSONPairFloat("lat", row ? op->Field("KOORDY").AsFloat() : 0),
                                JSONPairFloat("lon", row ? op->Field("KOORDX").AsFloat() : 0)});
  out += ',';
  out += PairObject("location", Join({JSONPairString("completeAddress", complete),
                                      PairObject("detailedAddress", detailed), PairObject("geoLocation", geo)}));
  return PairObject("basicData", out);
}

// The arrays go to the sink element by element, their rows read in
// batches: at the size of a long journal, no copy of the whole is made.
void Journal(Connection& con, const DbValue& number, std::size_t batch, ExportSink& out) {
  ExportBatches q(con,
                  {"SELECT VERLAUFID AS number, TYP AS type, ADD_TIMESTAMP AS time, VON AS `from`, AN AS `to`,"
                   " EINTRAG AS text, ADD_USER AS editor",
                   "FROM EINSATZVERLAUF WHERE EINSATZNUMMER = :n", "ID"},
                  number, batch);
  out.Write("\"journal\": [");
  bool first = true;
  while (q.Next()) {
    for (Query& row = q.rows(); !row.Eof(); row.Next(), first = false) {
      if (!first) out.Write(",");
      // A row with every column NULL gives no text; the element stays an
      // (empty) object so that the array remains JSON.
      const std::string record = RecordToJSON(row);
      out.Write(record.empty() ? std::string_view("{}") : std::string_view(record));
    }
  }
  out.Write("]");
}

void Units(Connection& con, const DbValue& number, std::size_t batch, ExportSink& out) {
  // One terminal per unit: a unit with two primary terminals is written once.
  ExportBatches q(con,
                  {"SELECT E.RUFNAME, E.BESATZUNG_1, E.BESATZUNG_2, E.BESATZUNG_3, E.BESATZUNG_PA, E.TYP,"
                   " (SELECT T.ISSI FROM TETRA_ENDGERAETE T WHERE T.RUFNAME = E.RUFNAME AND T.PRIMAER = 1"
                   " ORDER BY T.ID LIMIT 1) AS ISSI, E.ABSCHNITT",
                   "FROM EINSATZMITTEL E WHERE E.EINSATZNUMMER = :n", "E.RUFNAME"},
                  number, batch);
  out.Write("\"units\": [");
  bool first = true;
  std::string element;
  while (q.Next()) {
    for (Query& row = q.rows(); !row.Eof(); row.Next(), first = false) {
      const std::string force = TextMembers(row, {{"leader", "BESATZUNG_1"}, {"subleader", "BESATZUNG_2"},
                                                  {"worker", "BESATZUNG_3"}, {"scba", "BESATZUNG_PA"}});
      element = first ? "{" : ",{";
      element += Join({JSONPairString("callsign", Text(row, "RUFNAME")), PairObject("tacticalForce", force),
                       JSONPairString("type", Text(row, "TYP")),
                       PairObject("primaryRadio", JSONPairString("issi", Text(row, "ISSI"))),
                       JSONPairString("sectionId", Text(row, "ABSCHNITT"))});
      element += '}';
      out.Write(element);
    }
  }
  out.Write("]");
}

// id, name and officerInCharge of the section row.
std::string SectionMembers(const Query& q) {
  return Join({TextMembers(q, {{"id", "ID"}, {"name", "BEZEICHNUNG"}}), OfficerInCharge(q, "EAL", "RUFNAME", "KANAL")});
}

void Sections(Connection& con, const DbValue& number, std::size_t batch, ExportSink& out) {
  constexpr const char* kColumns = "SELECT ID, BEZEICHNUNG, EAL, RUFNAME, KANAL";
  ExportBatches q(con, {kColumns, "FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = :n AND PARENT = -1", "ID"}, number,
                  batch);
  out.Write("\"sections\": [");
  bool first = true;
  std::string element;
  while (q.Next()) {
    for (Query& row = q.rows(); !row.Eof(); row.Next(), first = false) {
      element = first ? "{" : ",{";
      element += SectionMembers(row);
      out.Write(element);
      ExportBatches children(con, {kColumns, "FROM EINSATZABSCHNITTE WHERE PARENT = :n", "ID"},
                             DbValue(row.Field("ID").AsInteger()), batch);
      bool firstChild = true;
      while (children.Next()) {
        for (Query& child = children.rows(); !child.Eof(); child.Next(), firstChild = false) {
          element = firstChild ? ",\"subsections\": [{" : ",{";
          element += SectionMembers(child);
          element += '}';
          out.Write(element);
        }
      }
      out.Write(firstChild ? "}" : "]}");
    }
  }
  out.Write("]");
}

// The pair writers leave control characters other than \b \f \n \r \t
// as they are, which no JSON reader accepts inside a string. The document's
// own structure holds none, so every one left is part of a text: written as
// its \u escape, the document stays JSON and the text comes back unchanged.
// Byte by byte, so pieces of any size pass through it alike.
class ControlEscape final : public ExportSink {
 public:
  explicit ControlEscape(ExportSink& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b >= 0x20) continue;
      out_.Write(bytes.substr(from, i - from));
      const char escape[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0x0f]};
      out_.Write(std::string_view(escape, sizeof escape));
      from = i + 1;
    }
    out_.Write(bytes.substr(from));
  }

 private:
  ExportSink& out_;
};

}  // namespace

void IEFExport(Connection& con, std::string_view einsatznummer, ExportSink& sink, std::size_t batchRows) {
  const std::optional<long long> parsed = ParseWholeNumber(einsatznummer);
  // A text that is no operation number finds no row (the server would read
  // "12abc" as 12).
  const DbValue number = parsed ? DbValue(*parsed) : DbValue();
  ControlEscape out(sink);
  out.Write("{" + JSONPairString("versEinsatzion", "0.2") + ",  ");
  out.Write(BasicData(con, parsed));
  out.Write(",");
  Journal(con, number, batchRows, out);
  out.Write(",");
  Units(con, number, batchRows, out);
  out.Write(",");
  Sections(con, number, batchRows, out);
  out.Write("}");
}

std::string IEFExport(Connection& con, std::string_view einsatznummer) {
  std::string doc;
  StringSink sink(doc);
  IEFExport(con, einsatznummer, sink);
  return doc;
}

}  // namespace vek
