/*
 * Binds a unit to an operation for the automatic dispatch and works through the unit's standard
 * tasks. DispoEM checks operation and unit, binds through AssignUnit and calls AddEMAufgaben,
 * which passes the matching task rows to DoAufgabe. That leaves a pending row in AUFGABEN or
 * records the task as released, and internal kinds go on to Execute. Kind -15 there calls DispoEM
 * again for another unit; the chain ends because a unit already bound is refused. Telegrams are
 * gathered in slTelegramme, not sent here.
 */
#include "operations/vekaufgabe.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/saveform.h"
#include "core/telegramtext.h"
#include "core/wholenumber.h"
#include "documents/reportengine.h"
#include "operations/statusoptions.h"
#include "operations/statusrules.h"
#include "operations/unitassignment.h"
#include "situation/nachrichtnummer.h"

namespace vek {

namespace {

// The length test must come first, because std::equal reads b as far as a reaches. Letters outside
// A to Z are compared as bytes, so "Ä" and "ä" differ.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Kinds whose pending row is written without alarm.
bool PendingWithoutAlarm(long long kind) { return kind == -5 || kind == -10; }

// AUTOADD and the call sign decide whether the task runs now.
bool RunsNow(std::string_view autoadd, std::string_view rufname) {
  // Example: with a call sign, AUTOADD "1" runs now and "2" stays pending; without a call sign it
  // is the other way round.
  if (!rufname.empty()) return autoadd == "1";
  return autoadd == "2" || autoadd == "3" || autoadd == "4";
}

// The report engine is handed a 32-bit number. A value beyond that range, such as 2147483648,
// raises here; a plain cast would name a different operation.
std::int32_t OperationNumber32(long long n) {
  if (n < INT32_MIN || n > INT32_MAX) throw std::runtime_error("Ungültige Einsatznummer");
  return static_cast<std::int32_t>(n);
}

}  // namespace

// The column names must match the SELECT of LeseStandardAufgaben. The default 0 for ANSTEUERUNG_ID
// is not below -1, so DoAufgabe treats such a task as external.
TStandardAufgabe TStandardAufgabe::FromQuery(const Query& q) {
  TStandardAufgabe a;
  a.ID = FieldAsIntegerDef(q, "ID", 0);
  a.RUFNAME = FieldAsStringDef(q, "RUFNAME", "");
  a.in_status = FieldAsStringDef(q, "in_status", "");
  a.AUTOADD = FieldAsStringDef(q, "AUTOADD", "");
  a.ANSTEUERUNG_ID = FieldAsIntegerDef(q, "ANSTEUERUNG_ID", 0);
  a.NAME = FieldAsStringDef(q, "NAME", "");
  a.DATEN = FieldAsStringDef(q, "DATEN", "");
  return a;
}

// A task without in_status fits whatever the status is; otherwise the status has to occur
// somewhere in that text, so "126" fits the statuses 1, 2 and 6. The order by ID is the order in
// which the tasks run.
std::vector<TStandardAufgabe> LeseStandardAufgaben(Connection& con, std::string_view rufname,
                                                   std::string_view status) {
  auto q = OpenQuery(con,
                     "SELECT ID, RUFNAME, in_status, AUTOADD, ANSTEUERUNG_ID, NAME, DATEN FROM STANDARD_AUFGABEN"
                     " WHERE RUFNAME = :param1 AND (in_status IS NULL OR in_status = ''"
                     " OR LOCATE(:param2, in_status) > 0) ORDER BY ID",
                     {DbValue(rufname), DbValue(status)});
  std::vector<TStandardAufgabe> rows;
  for (; !q->Eof(); q->Next()) rows.push_back(TStandardAufgabe::FromQuery(*q));
  return rows;
}

TVEKAufgabe::TVEKAufgabe(Connection& DBConn) : oDB(DBConn) {}

std::unique_ptr<TVEKAufgabe> TVEKAufgabe::Create(Connection& DBConn) {
  return std::make_unique<TVEKAufgabe>(DBConn);
}

// Several tasks may report the same change; two of kind -9 for one operation leave a single PAT
// telegram. Letter case is ignored in the comparison, and the first spelling stays.
void TVEKAufgabe::AddTelegramm(const std::string& text) {
  for (const auto& t : slTelegramme)
    if (EqualNoCase(t, text)) return;
  slTelegramme.push_back(text);
}

// Tells whether the task holds for this operation: a filter that gives at least one row lets it
// through, one that gives no row holds it back. A task without a filter, or without a row,
// applies.
bool TVEKAufgabe::FilterApplies(long long id, long long einsatz) {
  auto f = OpenQuery(oDB, "SELECT SQL_FILTER FROM STANDARD_AUFGABEN WHERE ID = :param1", {DbValue(id)});
  const std::string filter = f->Eof() ? std::string() : FieldAsStringDef(*f, "SQL_FILTER", "");
  if (filter.empty()) return true;
  try {
    // The stored filter is master data and runs as it stands; the operation
    // number is bound.
    auto q = NewQuery(oDB);
    q->SetSQL(filter);
    // The filter text has to name its parameter :EINSATZNUMMER to receive the operation.
    q->SetParam("EINSATZNUMMER", DbValue(einsatz));
    q->Open();
    return !q->Eof();
  } catch (const std::exception&) {
    return true;  // a filter that cannot run does not hold the task back
  }
}

// Gives the primary device with the lowest ID, or the empty text when the unit has none.
std::string TVEKAufgabe::GetISSI(std::string_view rufname) {
  auto q = OpenQuery(oDB, "SELECT ISSI FROM TETRA_ENDGERAETE WHERE RUFNAME = :param1 AND PRIMAER = 1 ORDER BY ID LIMIT 1",
                     {DbValue(rufname)});
  return q->Eof() ? std::string() : FieldAsStringDef(*q, "ISSI", "");
}

// Handles one task row. bAlarmAusloesen is set where the task runs now; a filtered or pending task
// leaves the caller's value as it was.
void TVEKAufgabe::DoAufgabe(const TStandardAufgabe& dataRS, std::string_view Einsatznummer,
                            std::string_view Rufname, bool& bAlarmAusloesen) {
  const long long einsatz = WholeNumberOrRaise(Einsatznummer);
  if (!FilterApplies(dataRS.ID, einsatz)) return;

  const std::vector<DbValue> common = {DbValue(einsatz), DbValue(Rufname), DbValue(dataRS.NAME),
                                       DbValue(dataRS.ANSTEUERUNG_ID)};
  // The pending row keeps DATEN as it stands, with the word ISSI not yet replaced, and is written
  // without FREE.
  if (!RunsNow(dataRS.AUTOADD, Rufname)) {
    ExecuteSQL(oDB,
               "INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, TEXT, ANST_ID, WERT, AUFGABEN_ID, ALARM, ADD_TIME,"
               " ADD_USER) VALUES (:param1, :param2, :param3, :param4, :param5, :param6, :param7, NOW(), 'EM-Dispo')",
               {common[0], common[1], common[2], common[3], DbValue(dataRS.DATEN), DbValue(dataRS.ID),
                DbValue(static_cast<long long>(PendingWithoutAlarm(dataRS.ANSTEUERUNG_ID) ? 0 : 1))});
    return;
  }

  std::string wert = dataRS.DATEN;
  // Replaces the first "ISSI" alone, by the number of the unit's primary device; with no such
  // device the word just disappears.
  if (const auto pos = wert.find("ISSI"); pos != std::string::npos) wert.replace(pos, 4, GetISSI(Rufname));

  // Kinds from -2 downwards are carried out by this program; -1 and above are left as released
  // rows that call for the alarm telegram.
  const bool internal = dataRS.ANSTEUERUNG_ID < -1;
  bAlarmAusloesen = !internal;
  // Internal tasks are stored as already closed with RESULT '1', as Execute handles them straight
  // after. The optional columns and their values are added in pairs and use no parameters, so the
  // numbering holds for both forms.
  ExecuteSQL(oDB,
             std::string("INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, TEXT, ANST_ID, WERT, AUFGABEN_ID, ALARM,"
                         " ADD_TIME, ADD_USER, FREE") +
                 (internal ? ", CLOSE_TIME, CLOSE_USER, RESULT" : "") +
                 ") VALUES (:param1, :param2, :param3, :param4, :param5, :param6, 1, NOW(), 'EM-Dispo', 1" +
                 (internal ? ", NOW(), 'Dispo', '1'" : "") + ")",
             {common[0], common[1], common[2], common[3], DbValue(wert), DbValue(dataRS.ID)});
  if (internal) Execute(Einsatznummer, wert, dataRS.NAME, dataRS.ANSTEUERUNG_ID);
}

// The checksum input is built from the same user and text that go into the row, with
// ChecksumWord() between them. Change the stored values and this input together, or the checksum
// no longer fits the row.
void TVEKAufgabe::InsertMassnahme(long long einsatz, const std::string& text, const std::string& user) {
  ExecuteSQL(oDB,
             "INSERT INTO MASSNAHMEN (EINSATZNUMMER, ADD_USER, EINTRAG, CHECKSUM) VALUES (:param1, :param2,"
             " :param3, " + ChecksumExpression("param4") + ")",
             {DbValue(einsatz), DbValue(user), DbValue(text), DbValue(ChecksumInput(user, ChecksumWord(), text))});
}

// Unlike InsertMassnahme, which writes without looking at the status, this skips a closed
// operation and adds the MASSN telegram.
void TVEKAufgabe::AddMassnahme(long long einsatz, const std::string& text, const std::string& user) {
  auto q = OpenQuery(oDB, "SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :param1", {DbValue(einsatz)});
  if (!q->Eof() && FieldAsStringDef(*q, "STATUS", "") == "Geschlossen") return;
  InsertMassnahme(einsatz, text, user);
  AddTelegramm(BuildTelegram({"EINSATZ", "MASSN", std::to_string(einsatz)}));
}

// Carries out one internal task. The measure "Ausgeführt: ..." is written first, so it is there
// for kinds that do nothing more. What Wert means depends on anst_id.
void TVEKAufgabe::Execute(std::string_view Einsatznummer, std::string_view Wert, std::string_view Text,
                          long long anst_id) {
  const long long einsatz = WholeNumberOrRaise(Einsatznummer);
  const std::string n = std::to_string(einsatz);
  const std::string wert(Wert);
  InsertMassnahme(einsatz, "Ausgeführt: " + std::string(Text), sUsername);

  switch (anst_id) {
    // Wert is the call sign of a further unit for the same operation; its own standard tasks run
    // within this call.
    case -15:
      DispoEM(wert, n);  // a refusal is dropped; the measure stays
      break;
    case -14:
      // Wert is the delay in minutes: "15" makes the reminder due a quarter of an hour from now.
      // Text that is no whole number raises.
      ExecuteSQL(oDB,
                 "INSERT INTO ERINNERUNGEN (ADD_USER, FAELLIGKEIT, BETREFF, EINSATZNUMMER, ADD_TIMESTAMP)"
                 " VALUES (:param1, NOW() + INTERVAL :param2 MINUTE, :param3, :param4, NOW())",
                 {DbValue(sUsername), DbValue(static_cast<long long>(WholeNumberOrRaise(wert))), DbValue(Text),
                  DbValue(einsatz)});
      break;
    case -13: {
      TVEKReportEngineSimple engine(oDB);
      // The report is generated once and the same text goes to each active permanent situation.
      const std::string text = engine.GenerateProtokoll(wert, OperationNumber32(einsatz));
      auto lagen = OpenQuery(oDB, "SELECT ID FROM LF_LAGEN WHERE AKTIV = 1 AND DAUERLAGE = 1 ORDER BY ID");
      std::vector<long long> ids;
      // The IDs are collected first, so no row is being fetched while PostMessage works on the
      // same connection.
      for (; !lagen->Eof(); lagen->Next()) ids.push_back(lagen->Field(0).AsInteger());
      for (long long lage : ids) {
        PostedMessage m;
        m.lage = lage;
        m.user = m.funktion = "Einsatzserver";
        m.betreff = "Einsatz #" + n;
        m.inhalt = text;
        PostMessage(oDB, m);
        AddTelegramm(BuildTelegram({"UPDATE", "LF", "NEWMSG", std::to_string(lage)}));
      }
      break;
    }
    case -12: {
      // The insert and its NOT EXISTS test are one statement. When the role already has the
      // operation, no ID comes back and no telegram is added.
      auto q = OpenQuery(oDB,
                         "INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, ADD_USER_EXTERNAL)"
                         " SELECT :param1, :param2, :param3 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM"
                         " einsatz_freigabe WHERE EINSATZNUMMER = :param1 AND BENUTZERROLLE = :param2) RETURNING ID",
                         {DbValue(einsatz), DbValue(wert), DbValue(sUsername)});
      if (!q->Eof()) AddTelegramm(BuildTelegram({"EINSATZ", "FREIGABE", n, std::to_string(q->Field(0).AsInteger())}));
      break;
    }
    case -9:
      ExecuteSQL(oDB, "INSERT INTO PATIENTEN (NAME, EINSATZNUMMER) VALUES ('k.A.', :param1)", {DbValue(einsatz)});
      AddTelegramm(BuildTelegram({"EINSATZ", "PAT", n}));
      break;
    case -8:
    case -7: {
      // The two kinds share their steps and differ in the wording of the measure and in TYP, 3 for
      // -8 and 2 for -7.
      const bool bearbeitung = anst_id == -8;
      AddMassnahme(einsatz,
                   (bearbeitung ? "Einsatz zur Bearbeitung per VEKconnect an " : "Einsatz per VEKconnect an ") +
                       wert + " gesendet.",
                   sUsername);
      ExecuteSQL(oDB,
                 "INSERT INTO VEKC_EINSAETZE (EINSATZNUMMER, TARGET_USER, TYP, LASTCHANGE)"
                 " VALUES (:param1, :param2, :param3, NOW())",
                 {DbValue(einsatz), DbValue(wert), DbValue(static_cast<long long>(bearbeitung ? 3 : 2))});
      AddTelegramm(BuildTelegram({"EINSATZ", "VEKC", n}));
      AddTelegramm(BuildTelegram({"EINSATZ", "VEKCNEW", n}));
      break;
    }
    case -6: {
      TVEKReportEngineSimple engine(oDB);
      // The tags in Wert are filled in for this operation before Oeffnen gets the text.
      Oeffnen(engine.ReplaceTagsStd(wert, OperationNumber32(einsatz)));
      break;
    }
    case -2: {
      // Wert is part of the option name: "2" gives EINSATZANZEIGE2. Deleting before inserting
      // leaves one row per name, holding the latest operation.
      const std::string name = "EINSATZANZEIGE" + wert;
      ExecuteSQL(oDB, "DELETE FROM OPTIONEN WHERE NAME = :param1", {DbValue(name)});
      ExecuteSQL(oDB, "INSERT INTO OPTIONEN (NAME, WERT, VISIBLE) VALUES (:param1, :param2, 0)",
                 {DbValue(name), DbValue(n)});
      AddTelegramm(BuildTelegram({"UPDATE", "ANZEIGE"}));
      break;
    }
    default:
      break;  // -11, -10, -5, -4, -3 and others: the measure alone
  }
}

// Gives the empty text on success, otherwise the error as text, so a failing task does not raise
// into the dispatch. The tasks after it are not run, and the AUFGABEN and ALARM telegrams are left
// out.
std::string TVEKAufgabe::AddEMAufgaben(const std::string& rufname, long long einsatz, const std::string& status) {
  const std::string n = std::to_string(einsatz);
  try {
    bool alarm = false;
    // The rows are read completely before the first task runs, because the tasks use the same
    // connection and may come back here through kind -15.
    const auto rows = LeseStandardAufgaben(oDB, rufname, status);
    for (const auto& row : rows) DoAufgabe(row, n, rufname, alarm);
    if (!rows.empty()) {
      AddTelegramm(BuildTelegram({"EINSATZ", "AUFGABEN", n}));
      if (alarm) AddTelegramm(BuildTelegram({"ALARM", "AUSLOESEN"}));
    }
    return {};
  } catch (const std::exception& e) {
    return std::string("Fehler beim Hinzufügen der EM-Aufgaben: ") + e.what();
  }
}

// Gives the empty text on success, else a reason. The early returns leave the database unchanged,
// but a text from AddEMAufgaben comes after the binding, which then stands. Bad numbers and
// database failures raise.
std::string TVEKAufgabe::DispoEM(std::string_view Rufname, std::string_view Einsatznummer) {
  const TEinsatzmittelOptionen opt = LadeEMOptionen(oDB);
  const long long einsatz = WholeNumberOrRaise(Einsatznummer);
  const std::string n = std::to_string(einsatz);

  const std::string opStatus = OperationStatus(oDB, einsatz);
  if (opStatus == "Geschlossen") return "Der Einsatz ist bereits abgeschlossen.";
  if (opStatus == "Unwetter") return "Einem geparkten Unwettereinsatz kann kein EM zugewiesen werden.";
  if (opStatus == "Termin") return "Einem nicht eröffneten Termineinsatz kann kein EM zugewiesen werden.";

  const std::optional<UnitRow> unit = ReadUnitRow(oDB, Rufname);
  if (!unit) return "Fahrzeug nicht im System gefunden!";
  const UnitRow& u = *unit;
  const std::string& cs = u.rufname;  // the stored spelling
  if (statusrules::IsNotReady(opt.NichtEinsatzklarStatus, u.status))
    return "Das Einsatzmittel <" + cs + "> ist nicht einsatzklar!";
  const std::string assigned = "Das Einsatzmittel <" + cs + "> ist bereits einem anderen Einsatz zugeteilt!";
  // This early read picks a fitting message; the decision falls in AssignUnit, which tests again
  // as it binds.
  if (!u.einsatz.empty()) return assigned;
  // A busy status refuses the unit just when the option is "0"; otherwise the unit may be
  // dispatched from it.
  if (statusrules::IsBusy(opt.Statusreihenfolge, u.status) &&
      LeseOption(oDB, kOptDispAllStat, kDefDispAllStat) == "0")
    return "Das Einsatzmittel <" + cs + "> kann in diesem Status nicht zugeteilt werden!";
  // AssignUnit copies ZEITSTEMPEL into the stamp column, so a unit without one stops here, before
  // the binding.
  if (!u.hasTime) throw std::runtime_error("ZEITSTEMPEL von " + cs + " ist keine gültige Zeit");

  const auto row = AssignUnit(oDB, {cs, einsatz, statusrules::DispatchStampColumn(u.status)});
  if (!row) return assigned;  // another request bound it first

  ExecuteSQL(oDB, "INSERT INTO HISTORY (RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL) VALUES (:param1, :param2, :param3, '#')",
             {DbValue(cs), DbValue(n + " +"), DbValue(n)});
  // A free unit has an empty EINSATZ but may still carry the number of its former operation. Its
  // other rows there are ended, also when that operation is already "Beendet"; the new row is
  // spared by its ID.
  if (auto prev = ParseWholeNumber(u.einsatznummer))
    if (std::string ended = EndPreviousOperation(oDB, cs, *prev, *row, true); !ended.empty())
      AddTelegramm(ended);

  // The status read before the binding still fits, since AssignUnit leaves STATUS alone.
  const std::string result = AddEMAufgaben(cs, einsatz, u.status);
  AddTelegramm(BuildTelegram({"UPDATE", "EMITTEL", cs, "DISPO"}));
  AddTelegramm(BuildTelegram({"EINSATZ", "UPDATE", n}));
  return result;
}

}  // namespace vek
