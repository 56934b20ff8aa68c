// The inbound crew and section records of units, the events and the
// withdrawal of units.
#include <array>
#include <memory>
#include <stdexcept>

#include "api/apikonfig.h"
#include "api/freigabecheck.h"
#include "api/inboundrecords.h"
#include "api/inboundunits.h"
#include "api/rolerights.h"
#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/logfile.h"
#include "core/telegramtext.h"
#include "core/wholenumber.h"

namespace vek {

namespace {

std::string_view UnitTableName(UnitTable table) {
  switch (table) {
    case UnitTable::kEmEinsaetze: return "em_einsaetze";
    case UnitTable::kEinsatzmittel: return "einsatzmittel";
    case UnitTable::kEreignisse: return "ereignisse";
  }
  return "einsatzmittel";
}

constexpr std::array<const char*, 5> kCrew = {"BESATZUNG_1", "BESATZUNG_2", "BESATZUNG_3", "BESATZUNG_PA",
                                              "BESATZUNG_GES"};

DbValue BoundValue(const JsonRecord& record, const std::string& name) {
  return record.IsNull(name) ? DbValue() : DbValue(record.at(name));
}

// The text "NULL" stands for SQL NULL, as JSON null does.
void MarkNullTexts(JsonRecord& record) {
  for (const auto& [name, value] : record)
    if (value == "NULL") record.MarkNull(name);
}

// The reference names a row of this table cannot take are dropped, as any
// member of another name is; ABSCHNITT_UNIQUE_ID of a unit becomes its
// section below.
void DropReferences(JsonRecord& record, bool unitRows) {
  record.Remove("EINSATZ_UNIQUE_ID");
  record.Remove("PARENT_UNIQUE_ID");
  if (!unitRows) record.Remove("ABSCHNITT_UNIQUE_ID");
}

// The section a unit record names (ABSCHNITT_UNIQUE_ID, or none in the
// modes that set it), as the record's ABSCHNITT.
void SetSection(Connection& con, JsonRecord& record, std::string_view mode) {
  std::optional<long long> section;
  bool set = false;
  if (record.contains("ABSCHNITT_UNIQUE_ID")) {
    const long long id = record.IsNull("ABSCHNITT_UNIQUE_ID")
                             ? 0
                             : IDFromUniqueID(con, record.at("ABSCHNITT_UNIQUE_ID"), InboundTable::kEinsatzabschnitte);
    record.Remove("ABSCHNITT_UNIQUE_ID");
    if (id > 0) section = id;
    set = true;
  } else {
    set = mode == "ABSCHNITT" || mode == "BESEA";
  }
  if (!set) return;
  if (record.contains("ABSCHNITT")) throw InboundError("Das Feld ABSCHNITT ist doppelt vorhanden");
  if (section) {
    record.Set("ABSCHNITT", std::to_string(*section));
  } else {
    record.Set("ABSCHNITT", "NULL");
    record.MarkNull("ABSCHNITT");
  }
}

// The first stored event of the record's key, 0 for a new one: the
// exclusive look-up with the key's claim (api/uniqueidlock.h), so parallel
// posters of one event insert it once, on any node of a cluster.
long long StoredEvent(Connection& con, const JsonRecord& record) {
  return StoredRowOfRecord(con, record, "ereignisse");
}

bool WritesCrew(bool unitRows, std::string_view mode) {
  return unitRows && (mode == "BESATZUNG" || mode == "BESEA");
}

// A crew record names all five counts; checked before anything is written.
void RequireCrew(const JsonRecord& record) {
  for (const char* name : kCrew)
    if (!record.contains(name)) throw InboundError(std::string("Das Feld ") + name + " fehlt");
}

// The unit's active assignment gets the record's crew.
void WriteCrew(Connection& con, const JsonRecord& record, const std::string& rufname) {
  InboundStatement s("UPDATE `EM_EINSAETZE` SET ");
  for (std::size_t i = 0; i < kCrew.size(); ++i) {
    if (i > 0) s.Text(",");
    s.Text("`" + std::string(kCrew[i]) + "`=").Value(BoundValue(record, kCrew[i]));
  }
  s.Text(" WHERE `RUFNAME`=").Value(DbValue(rufname)).Text(" AND `AKTIV`=1");
  auto q = NewQuery(con);
  s.Run(*q);
}

// True when the record was written (its statement ran; an update that met
// no row or the last-change rule counts as written), false when skipped.
bool WriteRecord(Connection& con, JsonRecord record, UnitTable table, bool updatesAllowed, bool unitRows,
                 std::string_view mode, const std::string& user, const std::string& role) {
  MarkNullTexts(record);
  DropReferences(record, unitRows);
  std::string rufname;
  bool update = true;
  long long eventId = 0;
  if (unitRows) {
    rufname = MemberText(record, "RUFNAME");
    record.Remove("RUFNAME");
    if (!RoleMayWriteUnitRecord(con, role, record, rufname)) return false;
    SetSection(con, record, mode);
  } else {
    eventId = StoredEvent(con, record);
    update = eventId != 0;
    if (update && !updatesAllowed) return false;
  }
  if (record.contains("ADD_USER") && CurrentAPIKonfig().NameModus != 1)
    StampUser(record, "LASTCHANGE_USER", user);
  record.Remove("ID");

  const std::string uniqueId = MemberText(record, "UNIQUE_ID");
  if (update && uniqueId.empty() && rufname.empty()) return false;  // no row to name
  if (WritesCrew(unitRows, mode)) RequireCrew(record);
  const std::string name = QuoteIdentifier(UnitTableName(table));
  InboundStatement s(update ? "UPDATE " + name + " SET " : "INSERT INTO " + name + " SET ");
  bool written = false;
  if (s.Assignments(record)) {
    if (update) {
      if (eventId != 0)
        s.Text(" WHERE `ID`=").Value(DbValue(eventId));  // the first of its key
      else if (!uniqueId.empty())
        s.Text(" WHERE `UNIQUE_ID`=").Value(DbValue(uniqueId));
      else
        s.Text(" WHERE `RUFNAME`=").Value(DbValue(rufname));
      AddLastChangeRule(s, record);
    }
    auto q = NewQuery(con);
    s.Run(*q);
    written = true;
  }

  if (WritesCrew(unitRows, mode)) {
    if (rufname.empty()) {
      auto unit = OpenQuery(con, "SELECT RUFNAME FROM EINSATZMITTEL WHERE UNIQUE_ID = :param1", {DbValue(uniqueId)});
      if (unit->Eof()) return written;
      rufname = unit->Field(0).AsString();
    }
    WriteCrew(con, record, rufname);
    written = true;
  }
  return written;
}

}  // namespace

void LoadUnitRecords(Query& query, std::string_view body, JsonRecordList& records, UnitTable table) {
  ProbeInboundRecords(query, body, records, UnitTableName(table), true);
}

std::vector<std::size_t> WriteEMRecords(Connection& con, const std::string& body, UnitTable table,
                                        bool updatesAllowed, bool unitRows, std::string_view mode,
                                        const std::string& user, const std::string& role) {
  JsonRecordList records;
  {
    auto probe = NewQuery(con);
    LoadUnitRecords(*probe, body, records, table);
  }
  std::vector<std::size_t> written;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!records[i].empty() &&
        WriteRecord(con, std::move(records[i]), table, updatesAllowed, unitRows, mode, user, role))
      written.push_back(i);
  return written;
}

void WithdrawEM(Connection& con, const std::string& body, std::vector<std::string>& rufnamen,
                const std::string& role) {
  auto query = NewQuery(con);
  JsonRecordList records;
  LoadUnitRecords(*query, body, records, UnitTable::kEinsatzmittel);
  for (const JsonRecord& record : records) {
    const std::string rufname = MemberText(record, "RUFNAME");
    if (rufname.empty()) continue;
    // The unit row stays locked until the body's commit.
    auto unit = OpenQuery(con, "SELECT EINSATZ, EINSATZNUMMER FROM EINSATZMITTEL WHERE RUFNAME = :param1 FOR UPDATE",
                          {DbValue(rufname)});
    const bool known = !unit->Eof();
    const std::string assigned = known ? FieldAsStringDef(*unit, "EINSATZ", "") : std::string();
    const std::string number = known ? FieldAsStringDef(*unit, "EINSATZNUMMER", "") : std::string();
    unit.reset();
    // A free unit (EINSATZ empty, though EINSATZNUMMER may still name its
    // last operation) or an unknown one is withdrawn already: the others go on.
    const std::optional<std::int64_t> n = assigned.empty() ? std::nullopt : ParseWholeNumber(number);
    if (!n) {
      addlogsync("Einsatzmittel " + TelegramField(rufname) + (known ? " ist keinem Einsatz zugeteilt" : " ist nicht vorhanden") +
                 ", Entzug übersprungen");
      continue;
    }
    if (!RoleMayActOnUnitNamed(con, role, rufname)) continue;
    if (!role.empty() && !CheckFreigabe(*query, role, static_cast<long long>(*n), false)) continue;
    const DbValue operation(static_cast<long long>(*n));
    RunTransaction(con, [&](Connection& tx) {
      ExecuteSQL(tx, "UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL WHERE RUFNAME = :param1",
                 {DbValue(rufname)});
      ExecuteSQL(tx,
                 "DELETE FROM EM_EINSAETZE WHERE RUFNAME = :param1 AND EINSATZNUMMER = :param2 AND AKTIV = 1"
                 " AND STATUS1 IS NULL AND STATUS2 IS NULL AND STATUS3 IS NULL AND STATUS4 IS NULL"
                 " AND STATUS5 IS NULL AND STATUS6 IS NULL",
                 {DbValue(rufname), operation});
      ExecuteSQL(tx, "UPDATE EM_EINSAETZE SET AKTIV = 0 WHERE RUFNAME = :param1 AND EINSATZNUMMER = :param2",
                 {DbValue(rufname), operation});
      ExecuteSQL(tx, "DELETE FROM AUFGABEN WHERE RUFNAME = :param1", {DbValue(rufname)});
    });
    rufnamen.push_back(rufname);
  }
}

}  // namespace vek
