// The automatic tasks of a dispatched unit on the real database: the path
// of a template, its task row, the kinds the web service carries out
// itself, the telegrams they collect, and the dispatch of a further unit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db.h"
#include "core/webcontext.h"
#include "operations/vekaufgabe.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// Runs the automatic tasks through three entry points: DoAufgabe takes a template and decides
// whether its row runs now or stays pending, Execute carries out one internal kind directly, and
// DispoEM binds a unit and then works through the templates that fit it. The tests compare the
// rows left in the tables with the telegrams the object has collected. Those telegrams add up over
// the calls on one object and hold no duplicates, so cases that compare the whole list create a
// fresh object. SetUp supplies the operations, units and terminals that the tests refer to by
// number and call sign.
class Aufgaben : public ::testing::Test {
 protected:
  vektest::TestDatabase db_;
  void SetUp() override {
    // Operations 1 and 2 can take units; 3, 4 and 5 each stand for one reason to refuse a
    // dispatch.
    db_.Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (1, 'Offen'), (2, 'Offen'), (3, 'Geschlossen'),"
             " (4, 'Unwetter'), (5, 'Termin')");
    db_.Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL) VALUES ('HLF 1', '3', NOW()),"
             " ('RTW 1', '2', NOW()), ('NEF 1', '2', NOW())");
    // The primary terminal is inserted second and has the higher ISSI, so 222 in a result shows
    // that PRIMAER decided, not the order of the rows.
    db_.Exec("INSERT INTO TETRA_ENDGERAETE (ISSI, RUFNAME, PRIMAER) VALUES ('111', 'HLF 1', 0), ('222', 'HLF 1', 1)");
  }
  // A template; returns it as the class reads it.
  vek::TStandardAufgabe Template(const std::string& rufname, const std::string& autoadd, long long kind,
                                 const std::string& name, const std::string& daten,
                                 const std::string& filter = "NULL", const std::string& status = "''") {
    // Status and filter are pasted in as SQL, so callers pass NULL or a quoted text; the other
    // texts get their quotes here and must not contain any themselves.
    db_.Exec("INSERT INTO STANDARD_AUFGABEN (RUFNAME, in_status, SQL_FILTER, AUTOADD, ANSTEUERUNG_ID, NAME, DATEN)"
             " VALUES ('" + rufname + "', " + status + ", " + filter + ", '" + autoadd + "', " +
             std::to_string(kind) + ", '" + name + "', '" + daten + "')");
    auto con = db_.pool().Acquire();
    // The highest ID is the row just inserted, which holds as long as one thread at a time adds
    // templates.
    auto q = vek::OpenQuery(*con, "SELECT * FROM STANDARD_AUFGABEN ORDER BY ID DESC LIMIT 1");
    return vek::TStandardAufgabe::FromQuery(*q);
  }
  // The default condition 1 is true for every row and so counts the whole table.
  std::string Count(const std::string& table, const std::string& where = "1") {
    return db_.Scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
};

TEST_F(Aufgaben, PathOfTheTemplateByAutoaddAndCallSign) {
  struct Case {
    std::string autoadd, rufname;
    bool now;
  };
  // With a call sign only AUTOADD 1 runs at once; without one it is 2, 3 or 4. The same value can
  // therefore go either way: 1 runs now for HLF 1 but stays pending for an empty call sign.
  const std::vector<Case> cases = {{"1", "HLF 1", true},  {"2", "HLF 1", false}, {"0", "HLF 1", false},
                                   {"", "HLF 1", false},  {"1", "", false},      {"2", "", true},
                                   {"3", "", true},       {"4", "", true},       {"0", "", false},
                                   {"", "", false}};
  auto con = db_.pool().Acquire();
  for (const Case& c : cases) {
    SCOPED_TRACE("AUTOADD '" + c.autoadd + "', call sign '" + c.rufname + "'");
    db_.Exec("DELETE FROM AUFGABEN");
    // The template belongs to HLF 1 in every case while the call sign passed on varies. An empty
    // one therefore yields "49|" and not "49|222", although the template's own unit has a primary
    // terminal.
    const auto t = Template("HLF 1", c.autoadd, -1, "SDS", "49|ISSI");
    auto a = vek::TVEKAufgabe::Create(*con);
    bool alarm = false;
    a->DoAufgabe(t, "1", c.rufname, alarm);
    EXPECT_EQ(alarm, c.now);
    const Rows rows = db_.Rows("SELECT RUFNAME, ALARM, TEXT, ANST_ID, WERT, AUFGABEN_ID, ADD_USER, FREE, CLOSE_USER,"
                               " ADD_TIME IS NOT NULL FROM AUFGABEN");
    ASSERT_EQ(rows.size(), 1u);
    // The ISSI of the primary terminal only in a row run now, and only of
    // the call sign given.
    const std::string wert = c.now ? (c.rufname.empty() ? "49|" : "49|222") : "49|ISSI";
    // Kind -1 is carried out elsewhere: even when run now the row is only marked FREE, and
    // CLOSE_USER stays empty.
    EXPECT_EQ(rows[0], (std::vector<std::string>{c.rufname, "1", "SDS", "-1", wert, std::to_string(t.ID), "EM-Dispo",
                                                 c.now ? "1" : "", "", "1"}));
  }
}

TEST_F(Aufgaben, PendingRowsAlarmAndFlag) {
  auto con = db_.pool().Acquire();
  // The second value is the ALARM column expected in the row. It depends on the kind and is
  // separate from the flag that DoAufgabe hands back.
  const std::vector<std::pair<long long, std::string>> cases = {{-5, "0"}, {-10, "0"}, {-14, "1"}, {-1, "1"}, {3, "1"}};
  for (const auto& [kind, alarmColumn] : cases) {
    SCOPED_TRACE(kind);
    db_.Exec("DELETE FROM AUFGABEN");
    auto a = vek::TVEKAufgabe::Create(*con);
    // Both starting values are needed, since a call that always cleared or always set the flag
    // would pass with one of them.
    for (bool flag : {false, true}) {
      bool alarm = flag;
      a->DoAufgabe(Template("HLF 1", "0", kind, "warten", "ISSI x ISSI"), "1", "HLF 1", alarm);
      EXPECT_EQ(alarm, flag);  // a pending row leaves the flag
    }
    // The loop above wrote two rows; DISTINCT folds them into one only if they agree in all three
    // columns. The placeholder must still be there, as it is filled only when a row runs.
    EXPECT_EQ(db_.Rows("SELECT DISTINCT ALARM, WERT, FREE FROM AUFGABEN"),
              (Rows{{alarmColumn, "ISSI x ISSI", ""}}));
    EXPECT_TRUE(a->Telegramme().empty());
  }
  EXPECT_EQ(Count("MASSNAHMEN"), "0");  // nothing pending was carried out
}

TEST_F(Aufgaben, InternalRowIsClosedAndClearsTheFlagOutsideRowSetsIt) {
  auto con = db_.pool().Acquire();
  auto a = vek::TVEKAufgabe::Create(*con);
  bool alarm = false;
  // Only the first ISSI in capitals is replaced: "issi ISSI ISSI" becomes "issi 222 ISSI".
  a->DoAufgabe(Template("HLF 1", "1", 0, "Sirene", "issi ISSI ISSI"), "1", "HLF 1", alarm);
  EXPECT_TRUE(alarm);
  // The flag comes in as true from the call before, so false afterwards shows that an internal
  // kind clears it and doesn't merely leave it. With several tasks in a row the last one run now
  // decides.
  a->DoAufgabe(Template("HLF 1", "1", -3, "Notiz", "ISSI"), "1", "HLF 1", alarm);
  EXPECT_FALSE(alarm);
  EXPECT_EQ(db_.Rows("SELECT ANST_ID, WERT, FREE, CLOSE_USER, RESULT, CLOSE_TIME IS NOT NULL FROM AUFGABEN ORDER BY ID"),
            (Rows{{"0", "issi 222 ISSI", "1", "", "", "0"}, {"-3", "222", "1", "Dispo", "1", "1"}}));
  // One entry for two tasks: a measure is written for the internal kind, not for the one left to
  // others.
  EXPECT_EQ(db_.Rows("SELECT EINSATZNUMMER, ADD_USER, EINTRAG, CHECKSUM IS NOT NULL FROM MASSNAHMEN"),
            (Rows{{"1", "AAO-Thread", "Ausgeführt: Notiz", "1"}}));
}

TEST_F(Aufgaben, FilterTrueFalseAndFaulty) {
  auto con = db_.pool().Acquire();
  // A filter applies when its query returns a row. Operation 1 is 'Offen', so the second case
  // finds none and the task is dropped. A statement that can't run, an unknown parameter and an
  // empty filter all let the task through, so a faulty filter never suppresses an alarm.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"'SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :EINSATZNUMMER'", true},
      {"'SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :EINSATZNUMMER AND STATUS = ''Geschlossen'''", false},
      {"'SELECT FROM WHERE'", true},
      {"'SELECT 1 FROM EINSAETZE WHERE EINSATZNUMMER = :ANDERER'", true},
      {"''", true}};
  for (const auto& [filter, applies] : cases) {
    SCOPED_TRACE(filter);
    db_.Exec("DELETE FROM AUFGABEN");
    auto a = vek::TVEKAufgabe::Create(*con);
    bool alarm = false;
    a->DoAufgabe(Template("HLF 1", "1", -1, "gefiltert", "", filter), "1", "HLF 1", alarm);
    // A filtered task leaves no row at all, not even a pending one.
    EXPECT_EQ(Count("AUFGABEN"), applies ? "1" : "0");
    EXPECT_EQ(alarm, applies);
  }
}

TEST_F(Aufgaben, ReminderDueInTheMinutesOfTheValue) {
  auto con = db_.pool().Acquire();
  auto a = vek::TVEKAufgabe::Create(*con);
  bool alarm = false;
  a->DoAufgabe(Template("HLF 1", "1", -14, "Lagemeldung anfordern", "15"), "1", "HLF 1", alarm);
  // 15 minutes are 900 seconds. NOW() is taken again in this query, later than the insert, so the
  // remaining time can only be shorter; the range allows the test 20 seconds.
  EXPECT_EQ(db_.Rows("SELECT ADD_USER, BETREFF, EINSATZNUMMER, TIMESTAMPDIFF(SECOND, NOW(), FAELLIGKEIT) BETWEEN 880"
                     " AND 900, ADD_TIMESTAMP IS NOT NULL FROM ERINNERUNGEN"),
            (Rows{{"AAO-Thread", "Lagemeldung anfordern", "1", "1", "1"}}));
  EXPECT_EQ(db_.Scalar("SELECT CLOSE_USER FROM AUFGABEN"), "Dispo");
  // The value must be a number as a whole; leading digits aren't enough. The exception has to come
  // before the insert, as the count below stays at 1.
  EXPECT_THROW(a->Execute("1", "15 Minuten", "x", -14), std::exception);
  EXPECT_EQ(Count("ERINNERUNGEN"), "1");
}

TEST_F(Aufgaben, ProtocolIntoEveryActiveStandingSituationWithItsNumber) {
  // <%EINSATZNUMMER%> needs no entry in the tag table, while <%ST%> is looked up there and leads
  // to the column STATUS of the operation.
  db_.Exec("INSERT INTO PROTOKOLLE (NAME, PROTOKOLL) VALUES ('Kurz', 'Einsatz <%EINSATZNUMMER%> Status <%ST%>')");
  db_.Exec("INSERT INTO PROTOKOLL_TAGS (TAG, `TABLE`, FELDER) VALUES ('<%ST%>', 'EINSAETZE', '<%STATUS%>')");
  // Only 10 and 11 are both active and standing; 12 and 13 each miss one of the two conditions.
  db_.Exec("INSERT INTO LF_LAGEN (ID, NAME, AKTIV, DAUERLAGE) VALUES (10, 'A', 1, 1), (11, 'B', 1, 1),"
           " (12, 'C', 0, 1), (13, 'D', 1, 0)");
  // Numbers run separately in each situation: 11 already holds 1 and 2 and continues with 3, while
  // 10 is empty and starts at 1.
  db_.Exec("INSERT INTO LF_NACHRICHTEN (LAGE, BETREFF, NUMMER) VALUES (11, 'alt', 1), (11, 'alt', 2)");
  auto con = db_.pool().Acquire();
  auto a = vek::TVEKAufgabe::Create(*con);
  // The protocol is stored as 'Kurz' and found as "kurz".
  a->Execute("2", "kurz", "Protokoll", -13);
  EXPECT_EQ(db_.Rows("SELECT LAGE, NUMMER, ADD_USER, ADD_FUNKTION, BETREFF, INHALT FROM LF_NACHRICHTEN"
                     " WHERE BETREFF <> 'alt' ORDER BY LAGE"),
            (Rows{{"10", "1", "Einsatzserver", "Einsatzserver", "Einsatz #2", "Einsatz 2 Status Offen"},
                  {"11", "3", "Einsatzserver", "Einsatzserver", "Einsatz #2", "Einsatz 2 Status Offen"}}));
  EXPECT_EQ(a->Telegramme(), (Texts{"UPDATE|LF|NEWMSG|10", "UPDATE|LF|NEWMSG|11"}));
  EXPECT_THROW(a->Execute("2", "fehlt", "Protokoll", -13), std::exception);
}

TEST_F(Aufgaben, ReleasePatientAndDisplayKeepOneRowAndTelegramsOnce) {
  auto con = db_.pool().Acquire();
  auto a = vek::TVEKAufgabe::Create(*con);
  // The second identical release must reuse the existing row, while the same role on operation 2
  // is a release of its own, which makes two rows from three calls.
  a->Execute("1", "Nordheim", "Freigabe", -12);
  a->Execute("1", "Nordheim", "Freigabe", -12);
  a->Execute("2", "Nordheim", "Freigabe", -12);
  const Rows rel = db_.Rows("SELECT ID, EINSATZNUMMER, BENUTZERROLLE, ADD_USER_EXTERNAL FROM einsatz_freigabe ORDER BY ID");
  // The checks below index both rows, so a wrong count has to stop the test here.
  ASSERT_EQ(rel.size(), 2u);
  EXPECT_EQ(rel[0][1] + rel[0][2] + rel[0][3], "1NordheimAAO-Thread");
  a->Execute("1", "", "Patient", -9);
  a->Execute("1", "", "Patient", -9);
  a->Execute("1", "Leitstelle", "Anzeige", -2);
  a->Execute("2", "Leitstelle", "Anzeige", -2);
  // The option name is built from the prefix and the value of the task, and the row holds the
  // operation shown. The second call overwrites 1 with 2 instead of adding a row.
  EXPECT_EQ(db_.Rows("SELECT NAME, WERT, VISIBLE FROM OPTIONEN WHERE NAME LIKE 'EINSATZANZEIGE%'"),
            (Rows{{"EINSATZANZEIGELeitstelle", "2", "0"}}));
  // Patients are the exception: each call adds one, though their telegram is still sent once.
  EXPECT_EQ(Count("PATIENTEN", "NAME = 'k.A.' AND EINSATZNUMMER = 1"), "2");
  EXPECT_EQ(a->Telegramme(), (Texts{"EINSATZ|FREIGABE|1|" + rel[0][0], "EINSATZ|FREIGABE|2|" + rel[1][0],
                                    "EINSATZ|PAT|1", "UPDATE|ANZEIGE"}));
  // Three releases, two patients and two displays make 7: the measure is written for each call,
  // even where the call found its row already there.
  EXPECT_EQ(Count("MASSNAHMEN", "EINTRAG LIKE 'Ausgeführt: %'"), "7");
}

TEST_F(Aufgaben, ExchangeOnAnOpenAndAClosedOperation) {
  auto con = db_.pool().Acquire();
  struct Case {
    long long kind;
    std::string operation, measure, typ;
    Texts telegrams;
  };
  // On the closed operation 3 the exchange row is still written, but the measure about the sending
  // and its EINSATZ|MASSN telegram are left out. Kind -8 is stored as TYP 3 and kind -7 as TYP 2.
  const std::vector<Case> cases = {
      {-8, "1", "Einsatz zur Bearbeitung per VEKconnect an mueller gesendet.", "3",
       {"EINSATZ|MASSN|1", "EINSATZ|VEKC|1", "EINSATZ|VEKCNEW|1"}},
      {-7, "1", "Einsatz per VEKconnect an mueller gesendet.", "2",
       {"EINSATZ|MASSN|1", "EINSATZ|VEKC|1", "EINSATZ|VEKCNEW|1"}},
      {-7, "3", "", "2", {"EINSATZ|VEKC|3", "EINSATZ|VEKCNEW|3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    db_.Exec("DELETE FROM MASSNAHMEN");
    db_.Exec("DELETE FROM VEKC_EINSAETZE");
    auto a = vek::TVEKAufgabe::Create(*con);
    // Replaces the name AAO-Thread, which the other tests find in ADD_USER when no user is set.
    a->SetUsername("Tester");
    a->Execute(c.operation, "mueller", "VEKconnect", c.kind);
    Rows measures = {{"Ausgeführt: VEKconnect", "Tester"}};  // also on a closed operation
    if (!c.measure.empty()) measures.push_back({c.measure, "Tester"});
    EXPECT_EQ(db_.Rows("SELECT EINTRAG, ADD_USER FROM MASSNAHMEN ORDER BY ID"), measures);
    EXPECT_EQ(db_.Rows("SELECT EINSATZNUMMER, TARGET_USER, TYP, LASTCHANGE IS NOT NULL FROM VEKC_EINSAETZE"),
              (Rows{{c.operation, "mueller", c.typ, "1"}}));
    EXPECT_EQ(a->Telegramme(), c.telegrams);
  }
}

TEST_F(Aufgaben, OpeningOnlyThroughTheProgramOfTheSettings) {
  vektest::TempDir dir;
  const auto record = dir.path() / "argument.txt";
  const auto program = dir.path() / "oeffnen";
  {
    // The script records its first argument without a line break. The stream is closed by the end
    // of the statement; a script still open for writing may be refused by the system when it is
    // started.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << record.string() << "'\n";
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  db_.Exec("INSERT INTO PROTOKOLL_TAGS (TAG, `TABLE`, FELDER) VALUES ('<%ST%>', 'EINSAETZE', '<%STATUS%>')");
  auto con = db_.pool().Acquire();
  struct Case {
    std::string ini, wert, opened;
  };
  // Something is opened only if a program is set and the filled-in value is a web address. The
  // last case has the program but a local command as its value, and the script must not be started
  // for it.
  const std::vector<Case> cases = {
      {"", "https://wiki.example/<%EINSATZNUMMER%>", ""},
      {"[Aufgaben]\r\nOeffnen=" + program.string() + "\r\n", "https://wiki.example/e?n=<%EINSATZNUMMER%>&s=<%ST%>",
       "https://wiki.example/e?n=1&s=Offen"},
      {"[Aufgaben]\r\nOeffnen=" + program.string() + "\r\n", "/bin/touch /tmp/x<%EINSATZNUMMER%>", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wert);
    // A record left by the case before would look like a start in this one.
    std::filesystem::remove(record);
    std::ofstream(dir.path() / "vekweb.ini") << c.ini;
    vek::WebContext ctx;
    ctx.programFolder = dir.path();
    vek::SetWebContext(ctx);
    db_.Exec("DELETE FROM MASSNAHMEN");
    auto a = vek::TVEKAufgabe::Create(*con);
    a->Execute("1", c.wert, "Dokument", -6);
    // The measure is written in all three cases, so it doesn't prove that anything was opened.
    EXPECT_EQ(Count("MASSNAHMEN", "EINTRAG = 'Ausgeführt: Dokument'"), "1");
    std::string opened;
    // The program may still be running when Execute returns, so its record is polled for up to 100
    // times 50 ms, five seconds in all. An empty line read too early just leads to another try.
    for (int i = 0; i < 100 && !c.opened.empty() && opened.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream in(record);
      std::getline(in, opened);
    }
    // Where nothing may start, there is nothing to wait for; the pause gives an unwanted start
    // time to leave its record.
    if (c.opened.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(std::filesystem::exists(record), !c.opened.empty());
  }
  // The context outlives this test, and its folder is about to be removed.
  vek::SetWebContext({});
}

TEST_F(Aufgaben, DispatchRefusalsInTheirOrder) {
  struct Case {
    std::string options;  // OPTIONEN rows inserted first
    std::string unit, status, einsatz, operation, expected;
  };
  const std::string assigned = "Das Einsatzmittel <HLF 1> ist bereits einem anderen Einsatz zugeteilt!";
  const std::string busy = "Das Einsatzmittel <HLF 1> kann in diesem Status nicht zugeteilt werden!";
  // Cases that break several rules at once fix the order. With status 6 and operation 2 the unit
  // counts as not ready; once NICHTEINSATZKLAR is 9, the same unit is refused as assigned. Status
  // 4 without an operation is refused as busy, but passes when DISPALLSTAT is 1 or empty, or when
  // STATUSREIHENFOLGE is empty. Options are therefore read afresh for each dispatch.
  const std::vector<Case> cases = {
      // The operation before the unit, the unit before its status.
      {"", "nix", "6", "1", "3", "Der Einsatz ist bereits abgeschlossen."},
      {"", "nix", "3", "", "4", "Einem geparkten Unwettereinsatz kann kein EM zugewiesen werden."},
      {"", "nix", "3", "", "5", "Einem nicht eröffneten Termineinsatz kann kein EM zugewiesen werden."},
      {"", "nix", "3", "", "1", "Fahrzeug nicht im System gefunden!"},
      {"", "HLF 1", "6", "2", "1", "Das Einsatzmittel <HLF 1> ist nicht einsatzklar!"},
      {"('NICHTEINSATZKLAR', '9')", "HLF 1", "6", "2", "1", assigned},
      {"", "HLF 1", "4", "2", "1", assigned},
      {"", "HLF 1", "4", "", "1", busy},
      {"('DISPALLSTAT', '0')", "HLF 1", "7", "", "1", busy},
      {"('DISPALLSTAT', '1')", "HLF 1", "4", "", "1", ""},
      {"('DISPALLSTAT', '')", "HLF 1", "4", "", "1", ""},
      {"('NICHTEINSATZKLAR', '')", "HLF 1", "6", "", "1", ""},
      {"('STATUSREIHENFOLGE', '')", "HLF 1", "4", "", "1", ""},
      {"", "hlf 1", "3", "", "1", ""}};
  auto con = db_.pool().Acquire();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit + " " + c.status + " " + c.options);
    db_.Exec("DELETE FROM OPTIONEN");
    db_.Exec("DELETE FROM EM_EINSAETZE");
    db_.Exec("DELETE FROM HISTORY");
    if (!c.options.empty()) db_.Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES " + c.options);
    // EINSATZ decides whether the unit counts as assigned. EINSATZNUMMER is cleared so that no
    // earlier operation is ended on the way, which would add a telegram.
    db_.Exec("UPDATE EINSATZMITTEL SET STATUS = '" + c.status + "', EINSATZ = " +
             (c.einsatz.empty() ? "NULL" : c.einsatz) + ", EINSATZNUMMER = NULL WHERE RUFNAME = 'HLF 1'");
    auto a = vek::TVEKAufgabe::Create(*con);
    EXPECT_EQ(a->DispoEM(c.unit, c.operation), c.expected);
    const bool bound = c.expected.empty();
    // The condition spells the call sign in capitals, and the telegram below does too, even for
    // the case that asks for "hlf 1".
    EXPECT_EQ(Count("EM_EINSAETZE", "RUFNAME = 'HLF 1' AND EINSATZNUMMER = " + c.operation), bound ? "1" : "0");
    // A refusal leaves no trace: no history row, no binding, no telegram.
    EXPECT_EQ(db_.Rows("SELECT MELDUNG, MELDUNG_KURZ, KANAL FROM HISTORY"),
              (bound ? Rows{{c.operation + " +", c.operation, "#"}} : Rows{}));
    EXPECT_EQ(a->Telegramme(),
              (bound ? Texts{"UPDATE|EMITTEL|HLF 1|DISPO", "EINSATZ|UPDATE|" + c.operation} : Texts{}));
  }
}

TEST_F(Aufgaben, PreviousOperationEndsOnlyWithoutActiveUnits) {
  auto con = db_.pool().Acquire();
  const struct {
    std::string statusBefore;
    bool otherUnitLeft;
    std::string statusAfter;
  } cases[] = {
      {"Offen", false, "Beendet"},
      {"Offen", true, "Offen"},
      // Already ended: the unit's row there ends all the same, nothing is announced.
      {"Beendet", false, "Beendet"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusBefore + (c.otherUnitLeft ? " with another unit" : ""));
    db_.Exec("DELETE FROM EM_EINSAETZE");
    db_.Exec("UPDATE EINSAETZE SET STATUS = '" + c.statusBefore + "' WHERE EINSATZNUMMER = 2");
    // HLF 1 was released from operation 2 and keeps its number.
    db_.Exec("UPDATE EINSATZMITTEL SET STATUS = '1', EINSATZ = NULL, EINSATZNUMMER = 2 WHERE RUFNAME = 'HLF 1'");
    // The row at operation 2 is still active although the unit is free; the dispatch has to end it
    // in all three cases.
    db_.Exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('HLF 1', 2, 1)");
    // This second active row is what keeps operation 2 open after HLF 1 has left.
    if (c.otherUnitLeft) db_.Exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('RTW 1', 2, 1)");
    auto a = vek::TVEKAufgabe::Create(*con);
    EXPECT_EQ(a->DispoEM("HLF 1", "1"), "");
    EXPECT_EQ(db_.Scalar("SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = 2"), c.statusAfter);
    EXPECT_EQ(Count("EM_EINSAETZE", "RUFNAME = 'HLF 1' AND EINSATZNUMMER = 2 AND AKTIV = 1"), "0");
    Texts expected = {"UPDATE|EMITTEL|HLF 1|DISPO", "EINSATZ|UPDATE|1"};
    // The end of the old operation is announced before the new binding, and only if the status
    // really changed.
    if (c.statusBefore != "Beendet" && !c.otherUnitLeft) expected.insert(expected.begin(), "EINSATZ|UPDATE|2");
    EXPECT_EQ(a->Telegramme(), expected);
  }
}

TEST_F(Aufgaben, ParallelDispatchOfOneUnitBindsOnce) {
  std::vector<std::string> results(2);
  vek::DbPool& pool = db_.pool();  // made once, before the threads share it
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      auto con = pool.Acquire();
      auto a = vek::TVEKAufgabe::Create(*con);
      // Each thread writes its own element, so the vector needs no lock. Different operations make
      // a double binding visible as two rows.
      results[i] = a->DispoEM("HLF 1", i == 0 ? "1" : "2");
    });
  for (auto& t : threads) t.join();
  const std::string refusal = "Das Einsatzmittel <HLF 1> ist bereits einem anderen Einsatz zugeteilt!";
  // Either thread may win; the loser must get the ordinary refusal text and not a database error.
  EXPECT_TRUE((results == Texts{"", refusal}) || (results == Texts{refusal, ""})) << results[0] << " / " << results[1];
  EXPECT_EQ(Count("EM_EINSAETZE", "RUFNAME = 'HLF 1'"), "1");
}

TEST_F(Aufgaben, FurtherUnitWithItsTasksAndAChainThatEndsByItself) {
  // RTW 1 brings NEF 1, NEF 1 brings RTW 1 back: refused, as RTW 1 is bound.
  Template("RTW 1", "1", -15, "NEF nachfordern", "NEF 1", "NULL", "'2'");
  // Both units are in status 2 from SetUp, so templates for status 2 apply and the one for 3 is
  // skipped. A NULL status, as in the last template, fits any unit.
  Template("RTW 1", "1", -1, "SDS an RTW", "ISSI", "NULL", "'2'");
  Template("RTW 1", "1", -3, "nur im Status 3", "", "NULL", "'3'");
  Template("NEF 1", "1", -15, "RTW nachfordern", "RTW 1", "NULL", "'2'");
  Template("NEF 1", "0", -1, "offen", "", "NULL", "NULL");
  auto con = db_.pool().Acquire();
  auto a = vek::TVEKAufgabe::Create(*con);
  // The refusal deeper in the chain isn't passed up: the outer dispatch still returns an empty
  // text.
  EXPECT_EQ(a->DispoEM("RTW 1", "1"), "");
  EXPECT_EQ(db_.Rows("SELECT RUFNAME, EINSATZ FROM EINSATZMITTEL WHERE RUFNAME <> 'HLF 1' ORDER BY RUFNAME"),
            (Rows{{"NEF 1", "1"}, {"RTW 1", "1"}}));
  // The IDs show the nesting: NEF 1 is dispatched with all its tasks inside the first task of RTW
  // 1, before the second one gets its row. The refused call back to RTW 1 has a row and a measure
  // like any other.
  EXPECT_EQ(db_.Rows("SELECT RUFNAME, TEXT, FREE FROM AUFGABEN ORDER BY ID"),
            (Rows{{"RTW 1", "NEF nachfordern", "1"}, {"NEF 1", "RTW nachfordern", "1"}, {"NEF 1", "offen", ""},
                  {"RTW 1", "SDS an RTW", "1"}}));
  EXPECT_EQ(db_.Rows("SELECT EINTRAG FROM MASSNAHMEN ORDER BY ID"),
            (Rows{{"Ausgeführt: NEF nachfordern"}, {"Ausgeführt: RTW nachfordern"}}));
  // NEF 1's last row ran now internally: its flag stays false; RTW 1's
  // last one was an outside kind.
  EXPECT_EQ(a->Telegramme(), (Texts{"EINSATZ|AUFGABEN|1", "UPDATE|EMITTEL|NEF 1|DISPO", "EINSATZ|UPDATE|1",
                                    "ALARM|AUSLOESEN", "UPDATE|EMITTEL|RTW 1|DISPO"}));
}

TEST_F(Aufgaben, FailingTaskBecomesTheResultTextRowsWrittenStay) {
  Template("HLF 1", "1", -3, "zuerst", "");
  // "bald" is no number of minutes, so this task throws after its row has been written.
  Template("HLF 1", "1", -14, "Erinnerung", "bald");
  auto con = db_.pool().Acquire();
  auto a = vek::TVEKAufgabe::Create(*con);
  const std::string result = a->DispoEM("HLF 1", "1");
  // Searching backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(result.rfind("Fehler beim Hinzufügen der EM-Aufgaben: ", 0), 0u) << result;
  EXPECT_EQ(Count("AUFGABEN"), "2");
  EXPECT_EQ(Count("ERINNERUNGEN"), "0");
  // The binding isn't undone by the failure, so a result text alone doesn't mean that the unit is
  // still free.
  EXPECT_EQ(db_.Scalar("SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = 'HLF 1'"), "1");
  // The unit and the operation are announced all the same, but EINSATZ|AUFGABEN is missing after
  // the failure.
  EXPECT_EQ(a->Telegramme(), (Texts{"UPDATE|EMITTEL|HLF 1|DISPO", "EINSATZ|UPDATE|1"}));
}

}  // namespace
