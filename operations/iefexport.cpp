// The IEF document of one operation, written member by member.
#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "core/db_helpers.h"
#include "core/json.h"
#include "core/json_record.h"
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

// "\"name\": {" + members + "}" and "\"name\": [" + elements + "]".
std::string PairObject(std::string_view name, std::string_view members) {
  return "\"" + std::string(name) + "\": {" + std::string(members) + "}";
}
std::string PairArray(std::string_view name, std::string_view elements) {
  return "\"" + std::string(name) + "\": [" + std::string(elements) + "]";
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

// The arrays are written into the document itself: at the size of a long
// journal, every copy of the whole counts.
void Journal(Connection& con, std::optional<long long> number, std::string& doc) {
  auto q = Select(con,
                  "SELECT VERLAUFID AS number, TYP AS type, ADD_TIMESTAMP AS time, VON AS `from`, AN AS `to`,"
                  " EINTRAG AS text, ADD_USER AS editor FROM EINSATZVERLAUF WHERE EINSATZNUMMER = :einsatz"
                  " ORDER BY ID",
                  number);
  doc += "\"journal\": [";
  for (bool first = true; !q->Eof(); q->Next(), first = false) {
    if (!first) doc += ',';
    // A row with every column NULL gives no text; the element stays an
    // (empty) object so that the array remains JSON.
    const std::string record = RecordToJSON(*q);
    doc += record.empty() ? "{}" : record;
  }
  doc += ']';
}

void Units(Connection& con, std::optional<long long> number, std::string& doc) {
  // One terminal per unit: a unit with two primary terminals is written once.
  auto q = Select(con,
                  "SELECT E.RUFNAME, E.BESATZUNG_1, E.BESATZUNG_2, E.BESATZUNG_3, E.BESATZUNG_PA, E.TYP,"
                  " (SELECT T.ISSI FROM TETRA_ENDGERAETE T WHERE T.RUFNAME = E.RUFNAME AND T.PRIMAER = 1"
                  " ORDER BY T.ID LIMIT 1) AS ISSI, E.ABSCHNITT"
                  " FROM EINSATZMITTEL E WHERE E.EINSATZNUMMER = :einsatz ORDER BY E.RUFNAME",
                  number);
  doc += "\"units\": [";
  for (bool first = true; !q->Eof(); q->Next(), first = false) {
    if (!first) doc += ',';
    const std::string force = TextMembers(*q, {{"leader", "BESATZUNG_1"}, {"subleader", "BESATZUNG_2"},
                                               {"worker", "BESATZUNG_3"}, {"scba", "BESATZUNG_PA"}});
    doc += '{';
    doc += Join({JSONPairString("callsign", Text(*q, "RUFNAME")), PairObject("tacticalForce", force),
                 JSONPairString("type", Text(*q, "TYP")),
                 PairObject("primaryRadio", JSONPairString("issi", Text(*q, "ISSI"))),
                 JSONPairString("sectionId", Text(*q, "ABSCHNITT"))});
    doc += '}';
  }
  doc += ']';
}

// id, name and officerInCharge of the section row.
std::string SectionMembers(const Query& q) {
  return Join({TextMembers(q, {{"id", "ID"}, {"name", "BEZEICHNUNG"}}), OfficerInCharge(q, "EAL", "RUFNAME", "KANAL")});
}

void Sections(Connection& con, std::optional<long long> number, std::string& doc) {
  constexpr std::string_view kColumns = "SELECT ID, BEZEICHNUNG, EAL, RUFNAME, KANAL FROM EINSATZABSCHNITTE ";
  auto q = Select(con, std::string(kColumns) + "WHERE EINSATZNUMMER = :einsatz AND PARENT = -1 ORDER BY ID", number);
  auto children = NewQuery(con);
  children->SetSQL(std::string(kColumns) + "WHERE PARENT = :parent ORDER BY ID");
  doc += "\"sections\": [";
  for (bool first = true; !q->Eof(); q->Next(), first = false) {
    if (!first) doc += ',';
    doc += '{';
    doc += SectionMembers(*q);
    children->SetParam("parent", DbValue(q->Field("ID").AsInteger()));
    children->Open();
    if (!children->Eof()) {
      std::string subs;
      for (; !children->Eof(); children->Next()) {
        if (!subs.empty()) subs += ',';
        subs += "{" + SectionMembers(*children) + "}";
      }
      doc += ',';
      doc += PairArray("subsections", subs);
    }
    doc += '}';
  }
  doc += ']';
}

// The pair writers leave control characters other than \b \f \n \r \t
// as they are, which no JSON reader accepts inside a string. The document's
// own structure holds none, so every one left is part of a text: written as
// its \u escape, the document stays JSON and the text comes back unchanged.
std::string EscapeRemainingControls(std::string doc) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (std::none_of(doc.begin(), doc.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return doc;
  std::string out;
  out.reserve(doc.size());
  for (char c : doc) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20) {
      out += c;
      continue;
    }
    out += "\\u00";
    out += kHex[b >> 4];
    out += kHex[b & 0x0f];
  }
  return out;
}

}  // namespace

std::string IEFExport(Connection& con, std::string_view einsatznummer) {
  const std::optional<long long> number = ParseWholeNumber(einsatznummer);
  std::string doc = "{" + JSONPairString("versEinsatzion", "0.2") + ",  ";
  doc += BasicData(con, number);
  doc += ',';
  Journal(con, number, doc);
  doc += ',';
  Units(con, number, doc);
  doc += ',';
  Sections(con, number, doc);
  doc += '}';
  return EscapeRemainingControls(std::move(doc));
}

}  // namespace vek
