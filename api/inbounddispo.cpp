// The inbound dispatch of units and the status, position and receipt of
// the WebSocket channel.
#include <memory>
#include <optional>
#include <stdexcept>

#include "api/freigabecheck.h"
#include "api/inboundrecords.h"
#include "api/inboundunits.h"
#include "api/rolerights.h"
#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/json.h"
#include "core/logfile.h"
#include "core/saveform.h"
#include "core/serveroptions.h"
#include "core/telegramtext.h"
#include "core/wholenumber.h"
#include "operations/statuschange.h"
#include "operations/statusoptions.h"
#include "operations/statusrules.h"
#include "operations/unitassignment.h"
#include "operations/vekaufgabe.h"
#include "platform/text.h"

namespace vek {

namespace {

// The end mark is added after the build, as a last field: EINSATZ, UPDATE and 12 become
// EINSATZ|UPDATE|12|API.
std::string InterfaceTelegram(std::initializer_list<std::string_view> fields) {
  return BuildTelegram(fields) + "|API";
}

// A call sign a new unit may get: it becomes a telegram field, so no "|"
// and no control character.
bool UsableNewCallSign(std::string_view rufname) { return IsTelegramValue(rufname); }

// The unit of the call sign; an unknown one becomes an outside unit.
std::optional<UnitRow> UnitOrNew(Connection& con, const std::string& rufname) {
  if (auto unit = ReadUnitRow(con, rufname)) return unit;
  if (!UsableNewCallSign(rufname)) return std::nullopt;
  // If another request creates the same unit between the read and this insert, the duplicate
  // clause turns the insert into a no-op instead of an error. The read that follows then fetches
  // the row whoever wrote it, with the column defaults filled in.
  ExecuteSQL(con,
             "INSERT INTO EINSATZMITTEL (RUFNAME, FREMDFAHRZEUG) VALUES (:param1, 1)"
             " ON DUPLICATE KEY UPDATE RUFNAME = RUFNAME",
             {DbValue(rufname)});
  return ReadUnitRow(con, rufname);
}

// Shared by all records of one ApplyEMDispo call. Everything but writeFeedback and dispatched
// refers to the caller's objects, so it must not outlive that call.
struct DispoContext {
  Connection& con;
  Query& query;
  std::vector<std::string>& telegrams;
  const std::string& user;
  const std::string& role;
  const std::string& notReady;
  bool writeFeedback;
  const std::string& feedbackChannel;
  std::vector<std::string> dispatched;
};

// A record that fails a test is skipped by a plain return and the next one still gets its turn; an
// exception ends the whole loop. The tests run from the operation to the unit, and nothing is
// announced before the assignment stands.
void DispatchRecord(DispoContext& c, const JsonRecord& record) {
  // 1.-4. The call sign, the operation, its release and its status.
  const std::string rufname = MemberText(record, "RUFNAME");
  const std::string operationId = MemberText(record, "EINSATZ_UNIQUE_ID");
  if (rufname.empty() || operationId.empty()) return;
  const long long number = IDFromUniqueID(c.con, operationId, InboundTable::kEinsaetze);
  if (number == 0) return;
  // An empty role skips this release check.
  if (!c.role.empty() && !CheckFreigabe(c.query, c.role, number, false))
    return LogRoleRefusal(c.role, "den Einsatz " + std::to_string(number));
  const std::string opStatus = OperationStatus(c.con, number);
  if (opStatus == "Geschlossen" || opStatus == "Termin" || opStatus == "Unwetter") return;

  // 5.-7. The unit: one the role may act on, ready and free.
  if (!RoleMayDispatchUnit(c.con, c.role, rufname, number)) return;
  // Comes after the operation and role tests because it may insert: a record refused above leaves
  // no new unit behind.
  const std::optional<UnitRow> unit = UnitOrNew(c.con, rufname);
  if (!unit) return;
  const std::string& cs = unit->rufname;  // the stored spelling
  // Free means that einsatz is empty. The separate einsatznummer may still name an earlier
  // operation, which is dealt with after the assignment.
  if (statusrules::IsNotReady(c.notReady, unit->status) || !unit->einsatz.empty()) return;
  const std::string n = std::to_string(number);

  // 8.-9. The assignment with its history and log entry, in one transaction;
  // a unit another request bound first counts as already assigned.
  const std::optional<long long> row = RunTransaction(c.con, [&](Connection& tx) -> std::optional<long long> {
    // The test above used a row read outside the transaction, so AssignUnit has the last word;
    // without an id no history or log entry is written. Telegrams wait until the transaction is
    // through, so a failed one announces nothing.
    auto id = AssignUnit(tx, {cs, number, statusrules::DispatchStampColumn(unit->status)});
    if (!id) return std::nullopt;
    ExecuteSQL(tx,
               "INSERT INTO HISTORY (RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL) VALUES (:param1, :param2, :param2, '#')",
               {DbValue(cs), DbValue(n)});
    WriteOperationSyslog(tx, number, "EM <" + cs + "> zugeteilt", c.user);
    return id;
  });
  if (!row) return;

  // 10. The operation the unit came from.
  if (auto previous = ParseWholeNumber(unit->einsatznummer)) {
    // The new row's id goes along, so the call can tell the fresh assignment from older ones. Only
    // a result that is not empty marks the earlier operation as changed and announces it.
    if (!EndPreviousOperation(c.con, cs, *previous, *row, false).empty()) {
      ExecuteSQL(c.con, "UPDATE EINSAETZE SET LASTCHANGE_USER = :param1 WHERE EINSATZNUMMER = :param2",
                 {DbValue(text::Utf8Left(c.user, 20)), DbValue(static_cast<long long>(*previous))});
      c.telegrams.push_back(InterfaceTelegram({"EINSATZ", "UPDATE", std::to_string(*previous)}));
    }
  }

  // 11. The standard tasks of the unit's status, on this connection.
  const auto tasks = LeseStandardAufgaben(c.con, cs, unit->status);
  auto aufgabe = TVEKAufgabe::Create(c.con);
  bool alarm = false;
  // One flag goes through all tasks and is looked at once after the loop, so there is at most one
  // ALARM telegram per unit, however many tasks it has.
  for (const TStandardAufgabe& task : tasks) aufgabe->DoAufgabe(task, n, cs, alarm);
  for (const std::string& t : aufgabe->Telegramme()) c.telegrams.push_back(t);
  if (!tasks.empty()) {
    c.telegrams.push_back(BuildTelegram({"EINSATZ", "AUFGABEN", n}));
    if (alarm) c.telegrams.push_back(BuildTelegram({"ALARM", "AUSLOESEN"}));
  }

  // 12.-13.
  c.telegrams.push_back(InterfaceTelegram({"UPDATE", "EMITTEL", cs, "DISPO"}));
  c.telegrams.push_back(InterfaceTelegram({"EINSATZ", "UPDATE", n}));
  if (c.writeFeedback) {
    ExecuteSQL(c.con,
               "INSERT INTO RUECKMELDUNGEN (EINSATZNUMMER, MELDENDER, MELDEWEG, MELDUNG, ADD_TIME, ADD_USER)"
               " VALUES (:param1, :param2, :param3, :param4, NOW(), :param2)",
               {DbValue(number), DbValue(c.user), DbValue(c.feedbackChannel),
                DbValue("Einsatzmittel " + cs + " wurde dem Einsatz zugeteilt")});
    c.telegrams.push_back(InterfaceTelegram({"EINSATZ", "RUECKM", n}));
  }
  // Reached only when every step above went through, and holds the stored spelling, which may
  // differ from the one sent.
  c.dispatched.push_back(cs);
}

}  // namespace

std::vector<std::string> ApplyEMDispo(Connection& con, const std::string& body, std::vector<std::string>& telegrams,
                                      const std::string& user, const std::string& role, bool writeFeedback,
                                      const std::string& feedbackChannel) {
  auto query = NewQuery(con);
  JsonRecordList records;
  LoadUnitRecords(*query, body, records, UnitTable::kEmEinsaetze);
  if (records.empty()) return {};
  // The not-ready status: its row's value, "6" only when there is no row.
  const std::string notReady = LeseOption(con, kOptNichtEinsatzklar, kDefNichtEinsatzklar);
  // Filled by position, so the values must follow the order of the members in DispoContext.
  DispoContext c{con, *query, telegrams, user, role, notReady, writeFeedback, feedbackChannel, {}};
  for (const JsonRecord& record : records)
    if (!record.empty()) DispatchRecord(c, record);
  // A member of a local object is not moved by itself on return; without the move the list would
  // be copied.
  return std::move(c.dispatched);
}

void ApplyEMStatus(Connection& con, const std::string& rufname, const std::string& status,
                   std::vector<std::string>& telegrams) {
  // Tested before the status, so a message without a call sign is dropped quietly even if its
  // status is bad, while a bad status for a named unit raises.
  if (rufname.empty()) return;
  if (!statusrules::IsStatusCharacter(status))
    throw std::runtime_error("Der Status \"" + TelegramValue(status) + "\" ist kein Statuszeichen");
  auto query = NewQuery(con);
  // Holds a reference to the local query and is also stored in the rules, so the rules may be used
  // only until this function returns.
  const auto option = [&](const std::string& name, const std::string& def) {
    return OptionValue(*query, name, def);
  };
  StatusChangeRules rules;
  rules.order = option(std::string(kOptStatusreihenfolge), std::string(kDefStatusreihenfolge));
  rules.shown = option(std::string(kOptDargestellterStatus), std::string(kDefDargestellterStatus));
  rules.suppressed = option(std::string(kOptUnterdrStatus), std::string(kDefUnterdrStatus));
  rules.option = option;
  rules.kanal = "VEKsync";
  rules.manuell = 0;
  rules.interfaceTelegrams = true;
  ChangeUnitStatus(con, rufname, status, rules, [&](std::string t) { telegrams.push_back(std::move(t)); });
}

std::string ApplyEMPosition(Connection& con, const std::string& text) {
  std::string error;
  const std::optional<JsonValue> doc = ParseJson(text, &error);
  if (!doc || !doc->IsObject()) throw std::runtime_error("Die Positionsmeldung ist kein JSON-Objekt");
  const JsonValue* rufname = doc->Member("Rufname");
  // No call sign member: nothing is written and the empty return stands for no telegram. The
  // coordinates are not looked at in that case.
  if (!rufname) return {};
  const std::string cs = JSONValueText(&*doc, "Rufname", "");
  // A number, or a string that holds one ("8.5"); any other text is refused.
  const auto coordinate = [&](const char* name) {
    const JsonValue* v = doc->Member(name);
    if (!v || !(v->IsNumber() || (v->IsString() && IsJsonNumber(v->text()))))
      throw std::runtime_error(std::string(name) + " ist keine Zahl");
    // Hands on the text as sent instead of a parsed double, so 8.5 and "8.5" bind the same value
    // and no digits are lost to rounding.
    return v->text();
  };
  // Both are read before the update, so a bad KoordY does not leave a new KoordX behind.
  const std::string x = coordinate("KoordX");
  const std::string y = coordinate("KoordY");
  // Zeit counts seconds from the start of 1970: 3600 gives one o'clock on the first day. Adding an
  // interval to a fixed time, unlike FROM_UNIXTIME, does not convert the sum to the session's time
  // zone.
  ExecuteSQL(con,
             "UPDATE EINSATZMITTEL SET KOORDX = :param1, KOORDY = :param2,"
             " LASTGEOPOS = TIMESTAMP('1970-01-01 00:00:00') + INTERVAL :param3 SECOND WHERE RUFNAME = :param4",
             {DbValue(x), DbValue(y), DbValue(static_cast<long long>(JSONValueInt(&*doc, "Zeit"))), DbValue(cs)});
  return InterfaceTelegram({"UPDATE", "EMGEOPOS", cs});
}

// Has three outcomes: an unknown operation raises, a role without the right or a closed operation
// gives false after a log entry, and a written receipt gives true.
bool ApplyQuittung(Connection& con, const std::string& user, const std::string& role, long long operation) {
  if (OpenQuery(con, "SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :param1", {DbValue(operation)})->Eof())
    throw std::runtime_error("Der Einsatz " + std::to_string(operation) + " ist nicht vorhanden");
  // Only an open operation released to the role takes a receipt.
  const std::string n = std::to_string(operation);
  {
    // The block ends this query before the statements that follow on the same connection.
    auto query = NewQuery(con);
    if (!RoleMayActOnOperation(*query, role, operation)) {
      LogRoleRefusal(role, "die Quittung des Einsatzes " + n);
      return false;
    }
  }
  if (OperationStatus(con, operation) == "Geschlossen") {
    addlogsync("[ERROR] Quittung des geschlossenen Einsatzes " + n + " übersprungen");
    return false;
  }
  // Touches only the release row of the caller's role, so other roles keep their own receipt. A
  // repeated receipt replaces user and time.
  ExecuteSQL(con,
             "UPDATE einsatz_freigabe SET QUITTUNG_USER = :param1, QUITTUNG_TIMESTAMP = NOW()"
             " WHERE EINSATZNUMMER = :param2 AND BENUTZERROLLE = :param3",
             {DbValue(user), DbValue(operation), DbValue(role)});
  const std::string meldung = "Der Einsatzeingang wurde von " + user + " bestätigt!";
  const std::string author = "API_Master";
  // The row is added by the fixed author, while the confirming user stands as reporter. The
  // checksum is formed from the same author and message that are inserted; changing one side alone
  // would make the stored sum disagree with its row.
  ExecuteSQL(con,
             "INSERT INTO RUECKMELDUNGEN (EINSATZNUMMER, ADD_USER, MELDENDER, MELDEWEG, MELDUNG, CHECKSUM)"
             " VALUES (:param1, :param2, :param3, 'Sende-über-ZRV2', :param4, " + ChecksumExpression("param5") + ")",
             {DbValue(operation), DbValue(author), DbValue(user), DbValue(meldung),
              DbValue(ChecksumInput(author, ChecksumWord(), meldung))});
  return true;
}

}  // namespace vek
