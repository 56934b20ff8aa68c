// The shared inbound steps, the operation writers and the API's map layer
// on a real database: records read from bodies, the user stamp, the
// last-change rule, a failing record, the release check and the layer
// store with parallel first posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/freigabecheck.h"
#include "api/inboundeinsaetze.h"
#include "api/inboundeinsatzdaten.h"
#include "api/inboundrecords.h"
#include "api/lagekartelayer.h"
#include "api/mastertelegram.h"
#include "core/db.h"
#include "core/db_transaction.h"
#include "support/suitedatabase.h"

namespace vek {
namespace {

// Posts JSON bodies to the inbound reader, the operation and record writers and the map layer
// store, then compares rows, returned keys and telegrams with the expected ones. db_ prepares rows
// and reads them back, while the code under test works on connections from the pool. The database
// handle is static and shared by a fixture's tests, so they keep their rows apart by UNIQUE_ID
// prefixes, or by user for the layers. Most tests walk a table of cases, with a trace naming the
// failing one. The parallel tests start threads that each take their own connection and count the
// surviving rows after the join.
class Inbound : public vektest::SuiteDatabaseTest<Inbound> {
 protected:
  // Gives a new connection object per call, so each writer thread can hold a transaction of its
  // own.
  std::unique_ptr<Connection> Con() { return NewConnection(pool()); }
  std::string Scalar(const std::string& sql) { return db_->Scalar(sql); }
};

// Equality of two records covers the member texts only: the expected records carry no null mark,
// so the mark is checked member by member afterwards.
TEST_F(Inbound, RecordsKeepOnlyColumnsAndTellNullFromText) {
  struct Case {
    const char* name;
    const char* body;
    JsonRecord expected;
    // Members that came as JSON null. In the record they read "null" just like the posted text
    // "null"; only IsNull tells them apart.
    std::vector<std::string> nulls;
  };
  // Member names match by exact case, so "meldung" is dropped beside "MELDUNG". ENDE 0 is a real
  // time, Unix second 0, not an empty value. Numbers keep their written digits: 7.50 does not
  // shrink to 7.5, and the text "007" keeps its zeros.
  const Case cases[] = {
      {"lower-case member", R"([{"meldung":"x","MELDUNG":"y"}])", {{"MELDUNG", "y"}}, {}},
      {"unknown member", R"([{"FOO":"x","ORT":"Nordheim"}])", {{"ORT", "Nordheim"}}, {}},
      {"member that looks like SQL", R"([{"ORT`=1;DROP TABLE einsaetze;--":"x","ORT":"a"}])",
       {{"ORT", "a"}}, {}},
      {"all members dropped", R"([{"foo":1,"bar":null}])", {}, {}},
      {"date 0", R"([{"ENDE":0}])", {{"ENDE", "1970-01-01 00:00:00"}}, {}},
      {"null and the text null", R"([{"ENDE":null,"MELDUNG":null,"BEMERKUNG":"null"}])",
       {{"ENDE", "null"}, {"MELDUNG", "null"}, {"BEMERKUNG", "null"}}, {"ENDE", "MELDUNG"}},
      {"number as written", R"([{"KOORDX":7.50,"PLZ":"007"}])", {{"KOORDX", "7.50"}, {"PLZ", "007"}}, {}},
  };
  auto con = Con();
  auto q = NewQuery(*con);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JsonRecordList records;
    LoadInboundRecords(*q, c.body, records, InboundTable::kEinsaetze);
    // An object whose members are all dropped still yields one empty record, so the size is 1 in
    // each case. The assertion also guards the access to records[0].
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], c.expected);
    for (const auto& [member, value] : records[0]) {
      const bool null = std::find(c.nulls.begin(), c.nulls.end(), member) != c.nulls.end();
      EXPECT_EQ(records[0].IsNull(member), null) << member;
    }
  }
  // Other tables accept the operation's key under its three names.
  JsonRecordList records;
  // X is no column of this table and disappears, while all three key members stay.
  LoadInboundRecords(*q, R"([{"EINSATZ_UNIQUE_ID":"u","ABSCHNITT_UNIQUE_ID":"a","UNIQUE_ID":"x","X":1}])",
                     records, InboundTable::kRueckmeldungen);
  EXPECT_EQ(records.at(0), (JsonRecord{{"EINSATZ_UNIQUE_ID", "u"}, {"ABSCHNITT_UNIQUE_ID", "a"}, {"UNIQUE_ID", "x"}}));
}

// The message is checked at both ends: a fixed prefix that names the step, and the reason of the
// single case somewhere behind it.
TEST_F(Inbound, MalformedBodiesAreRefusedWithTheirReason) {
  struct Case {
    const char* body;
    const char* reason;
  };
  const Case cases[] = {
      {R"([{"ENDE":"gestern"}])", "ist kein gültiger Integerwert"},
      {R"([{"ORT":"a","ORT":"b"}])", "Doppelter Feldname ORT"},
      {R"({"ORT":"a"})", "kein Array"},
      {R"([{"ORT":"a"},7])", "kein Objekt"},
      {"[{", "Fehler beim Auslesen der JSON: "},
  };
  auto con = Con();
  auto q = NewQuery(*con);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    JsonRecordList records;
    // A try block instead of EXPECT_THROW, because the text of the exception is examined too.
    try {
      LoadInboundRecords(*q, c.body, records, InboundTable::kEinsaetze);
      ADD_FAILURE() << "no failure";
    } catch (const InboundError& e) {
      const std::string what = e.what();
      // rfind with position 0 can match only at the start, so this is a test for the prefix.
      EXPECT_EQ(what.rfind("Fehler beim Verarbeiten einer JSON: Fehler beim Auslesen der JSON: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.reason), std::string::npos) << what;
    }
    // Holds also where an earlier element was good: [{"ORT":"a"},7] fails at the 7, and the record
    // of "a" is not handed out.
    EXPECT_TRUE(records.empty());
  }
}

// Follows the null mark and the number text down to the stored row: the mark decides between SQL
// NULL and the four letters "null".
TEST_F(Inbound, NullBindsSqlNullAndNumbersKeepTheirText) {
  auto con = Con();
  std::vector<std::string> telegrams;
  std::vector<OperationEvent> events;
  UpsertEinsaetze(*con,
                  R"([{"UNIQUE_ID":"null-1","ENDE":null,"MELDUNG":null,"BEMERKUNG":"null","KOORDX":7.50,)"
                  R"("PLZ":7.50,"ABSCHNITT_ID":null}])",
                  telegrams, events, "sync", "*");
  // IS NULL is selected for the null members, since the column's plain value would not clearly
  // separate NULL from a text. The same 7.50 reads back as 7.5 from KOORDX but unchanged from PLZ,
  // which keeps the text.
  EXPECT_EQ(db_->Rows("SELECT ENDE IS NULL, MELDUNG IS NULL, BEMERKUNG, KOORDX, PLZ, ABSCHNITT_ID IS NULL"
                      " FROM EINSAETZE WHERE UNIQUE_ID = 'null-1'"),
            (std::vector<std::vector<std::string>>{{"1", "1", "null", "7.5", "7.50", "1"}}));
}

TEST_F(Inbound, UserStampByNameMode) {
  struct Case {
    // 0 puts the user in place of the record's value, 1 leaves the record alone, 2 joins user,
    // separator and own value, 3 stores an empty text. With an empty user the record stays as it
    // is, shown here for mode 0.
    int modus;
    const char* user;
    const char* own;  // nullptr: the record has no value
    const char* expected;  // nullptr: absent
  };
  // The stamp is cut to 20 characters after joining: "synchronisationsdienst" has 22, so in mode 2
  // it fills the field alone and neither "_" nor "meier" is left. The 24 umlauts are cut to 20
  // characters, which are 40 bytes in UTF-8.
  const Case cases[] = {
      {0, "abcdefghijklmnopqrstuvwxyz", "x", "abcdefghijklmnopqrst"},
      {0, "äöüäöüäöüäöüäöüäöüäöüäöü", nullptr, "äöüäöüäöüäöüäöüäöüäö"},  // characters, not bytes
      {1, "sync", "meier", "meier"},
      {1, "sync", nullptr, nullptr},
      {2, "sync", "meier", "sync_meier"},
      {2, "sync", nullptr, "sync_"},
      {2, "synchronisationsdienst", "meier", "synchronisationsdien"},
      {3, "sync", "meier", ""},
      {0, "", "meier", "meier"},  // no user: nothing stamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.modus) + " " + c.user);
    JsonRecord r;
    // The member is left out rather than set to an empty text, because mode 1 must then leave it
    // absent while mode 2 creates it as "sync_".
    if (c.own) r.Set("LASTCHANGE_USER", c.own);
    StampUser(r, "LASTCHANGE_USER", c.user, c.modus, "_");
    if (c.expected)
      EXPECT_EQ(r.at("LASTCHANGE_USER"), c.expected);
    else
      EXPECT_FALSE(r.contains("LASTCHANGE_USER"));
  }
  JsonRecord null;
  null.Set("X", "null");
  null.MarkNull("X");
  // A JSON null counts as no value when joined, so the result is "sync-" and not "sync-null". The
  // stamp must also clear the null mark, or the column would be bound as SQL NULL and the stamp
  // lost.
  StampUser(null, "X", "sync", 2, "-");
  EXPECT_EQ(null.at("X"), "sync-");
  EXPECT_FALSE(null.IsNull("X"));
}

// The sender's time is fixed at 10:00:00 and only the stored time varies, so each case states the
// distance directly.
TEST_F(Inbound, LastChangeRuleKeepsTheNewerLocalChange) {
  struct Case {
    const char* name;
    const char* stored;  // nullptr: NULL
    bool updated;
  };
  // The limit lies between 29 and 30 seconds: stored 10:00:29 is still overwritten with "neu",
  // stored 10:00:30 keeps "alt". A stored NULL also keeps the local text.
  const Case cases[] = {
      {"29 s newer", "2030-01-01 10:00:29", true},
      {"30 s newer", "2030-01-01 10:00:30", false},
      {"40 s newer", "2030-01-01 10:00:40", false},
      {"older", "2030-01-01 09:00:00", true},
      {"stored NULL", nullptr, false},
  };
  auto con = Con();
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uid = "lc-" + std::to_string(++i);
    db_->Exec("INSERT INTO EINSAETZE (UNIQUE_ID, MELDUNG, EROEFF) VALUES ('" + uid + "', 'alt', NOW())");
    // The quotes go only around a time; NULL has to stand bare, or it would be sent as a text.
    db_->Exec("UPDATE EINSAETZE SET LASTCHANGE = " +
              (c.stored ? "'" + std::string(c.stored) + "'" : std::string("NULL")) + " WHERE UNIQUE_ID = '" + uid + "'");
    // The database assigns the number, so it is read back for the expected telegram and event.
    const std::string number = Scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = '" + uid + "'");
    std::vector<std::string> telegrams;
    std::vector<OperationEvent> events;
    // 2030-01-01 10:00:00 UTC as the sender's Unix seconds
    UpsertEinsaetze(*con, R"([{"UNIQUE_ID":")" + uid + R"(","MELDUNG":"neu","LASTCHANGE":1893492000}])",
                    telegrams, events, "sync", "*");
    EXPECT_EQ(Scalar("SELECT MELDUNG FROM EINSAETZE WHERE UNIQUE_ID = '" + uid + "'"), c.updated ? "neu" : "alt");
    // Suppressed or not, the update counts as written.
    EXPECT_EQ(telegrams, std::vector<std::string>{"EINSATZ|UPDATE|" + number + "|API"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].operation, number);
    EXPECT_NE(events[0].text.find("\"Enr\": \"" + number + "\""), std::string::npos) << events[0].text;
  }
}

// The writer is called directly, without an outer transaction, so the records before the failing
// one stay stored. Called inside one, a rollback would take them back as well.
TEST_F(Inbound, FailureInTheThirdRecordKeepsTheFirstTwo) {
  auto con = Con();
  // Counted before the call because other tests leave operations in the same table; only the
  // difference of two is meaningful.
  const std::string before = Scalar("SELECT COUNT(*) FROM EINSAETZE");
  std::vector<std::string> telegrams;
  std::vector<OperationEvent> events;
  const std::string tooLong(30, '9');  // PLZ holds 20
  try {
    UpsertEinsaetze(*con,
                    R"([{"UNIQUE_ID":"f-1"},{"UNIQUE_ID":"f-2"},{"UNIQUE_ID":"f-3","PLZ":")" + tooLong +
                        R"("},{"UNIQUE_ID":"f-4"}])",
                    telegrams, events, "sync", "Nordheim");
    ADD_FAILURE() << "no failure";
  } catch (const InboundError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Fehler beim Anlegen eines neuen Einsatzes: ", 0), 0u) << e.what();
  }
  // f-3 fails on its 30-digit PLZ, and f-4 is missing too: the writer stops at the first failure
  // instead of going on with the next record.
  EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(UNIQUE_ID ORDER BY UNIQUE_ID) FROM EINSAETZE WHERE UNIQUE_ID LIKE 'f-%'"),
            "f-1,f-2");
  EXPECT_EQ(std::stoi(Scalar("SELECT COUNT(*) FROM EINSAETZE")), std::stoi(before) + 2);
  // Two like records give eight telegrams, four for each new operation.
  EXPECT_EQ(telegrams.size(), 8u);  // the first two, as handed back before the failure
}

// Eight writers of one record started together, each in a transaction of
// its own as the POST endpoints run them, round after round: one row, and
// exactly one of them reports it written (the others see it and skip it, or
// update it where updates are allowed).
TEST_F(Inbound, ParallelWritersOfOneRecordLeaveOneRow) {
  // The parent of the feedback and patient records, which name it by EINSATZ_UNIQUE_ID. It has to
  // be there before the writers start.
  db_->Exec("INSERT INTO EINSAETZE (UNIQUE_ID, EROEFF) VALUES ('par-w', NOW())");
  constexpr int kWriters = 8;
  constexpr int kRounds = 12;
  struct Case {
    const char* table;
    bool updates;  // every writer reports the record
    std::function<std::size_t(Connection&, const std::string& uid)> write;  // the keys handed back
  };
  // Builds the write function for one table. The table is captured by value because the returned
  // function outlives this call's parameter.
  const auto records = [](InboundTable table) {
    return [table](Connection& con, const std::string& uid) {
      std::vector<InboundRowKeys> written;
      // The role is empty, which skips the release check; the parent operation was given no
      // release.
      WriteRecords(con, R"([{"EINSATZ_UNIQUE_ID":"par-w","UNIQUE_ID":")" + uid + R"("}])", table, written, "sync",
                   "");
      return written.size();
    };
  };
  const Case cases[] = {
      {"rueckmeldungen", false, records(InboundTable::kRueckmeldungen)},
      {"patienten", true, records(InboundTable::kPatienten)},
      {"einsaetze", false,
       [](Connection& con, const std::string& uid) {
         std::vector<std::string> telegrams;
         std::vector<OperationEvent> events;
         UpsertEinsaetze(con, R"([{"UNIQUE_ID":")" + uid + R"("}])", telegrams, events, "sync", "");
         // Only the NEW telegrams of the operation count. A writer that finds the row may hand
         // back an UPDATE telegram, and a new operation brings further telegrams, so the plain
         // list size would not tell who created it.
         return static_cast<std::size_t>(
             std::count_if(telegrams.begin(), telegrams.end(), [](const std::string& t) { return t.rfind("EINSATZ|NEW|", 0) == 0; }));
       }},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string uid = std::string("par-") + c.table + "-" + std::to_string(round);
      SCOPED_TRACE(uid);
      // Holds the writers until all eight have their connection, so that the transactions really
      // overlap instead of running one after the other.
      std::barrier start(kWriters);
      std::atomic<std::size_t> reported{0};
      std::atomic<int> failures{0};
      std::vector<std::thread> writers;
      for (int i = 0; i < kWriters; ++i)
        writers.emplace_back([&] {
          // An exception that leaves a thread's function ends the whole process, so it is turned
          // into a test failure here.
          try {
            auto con = Con();
            start.arrive_and_wait();
            // Adds the count only after RunTransaction has returned, so a writer whose transaction
            // throws reports nothing.
            reported += RunTransaction(*con, [&](Connection& tx) { return c.write(tx, uid); });
          } catch (const std::exception& e) {
            ++failures;
            ADD_FAILURE() << e.what();
          }
        });
      // The threads refer to this round's locals, so they must be joined before these are read or
      // go out of scope.
      for (auto& t : writers) t.join();
      EXPECT_EQ(failures.load(), 0);
      EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE UNIQUE_ID = '" + uid + "'"), "1");
      // For patienten each of the eight writers reports the row, giving 8; for the other two
      // tables the sum is 1.
      EXPECT_EQ(reported.load(), c.updates ? std::size_t{kWriters} : std::size_t{1});
    }
  }
}

TEST_F(Inbound, ReleaseCheck) {
  db_->Exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT) VALUES"
            " (9001, 'Nordheim', 0), (9001, 'Suedheim', 1)");
  struct Case {
    const char* role;
    long long operation;
    // When set, a release counts only with FREIGABE_HAUPTORT 1: Nordheim's 0 for operation 9001 is
    // then refused, Suedheim's 1 accepted.
    bool mainPlaceOnly;
    bool released;
  };
  // The role "*" passes even for 999999, which has no release row here. An empty role is refused
  // by this check, although WriteRecords with an empty role does not check at all.
  const Case cases[] = {
      {"Nordheim", 9001, false, true},  {"Nordheim", 9001, true, false}, {"Suedheim", 9001, true, true},
      {"Westheim", 9001, false, false}, {"Nordheim", 9002, false, false}, {"*", 999999, true, true},
      {"", 9001, false, false},
  };
  auto con = Con();
  auto q = NewQuery(*con);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.role);
    EXPECT_EQ(CheckFreigabe(*q, c.role, c.operation, c.mainPlaceOnly), c.released);
  }
}

TEST_F(Inbound, CloseSkipsWhatItMayNotClose) {
  // name, status, a unit assigned, release of Nordheim (-1 none, else FREIGABE_HAUPTORT),
  // main place only, closed
  struct Case {
    const char* name;
    const char* status;
    bool unit;
    int release;
    bool mainPlaceOnly;
    bool closes;
  };
  const Case cases[] = {
      {"released", "Erfasst", false, 0, false, true},
      {"main place only, release not of the main place", "Erfasst", false, 0, true, false},
      {"main place only, main-place release", "Erfasst", false, 1, true, true},
      {"not released", "Erfasst", false, -1, false, false},
      {"a unit still assigned", "Erfasst", true, 1, false, false},
      {"already closed", "Geschlossen", false, 1, false, false},
  };
  auto con = Con();
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uid = "close-" + std::to_string(++i);
    db_->Exec("INSERT INTO EINSAETZE (UNIQUE_ID, STATUS) VALUES ('" + uid + "', '" + c.status + "')");
    const std::string n = Scalar("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = '" + uid + "'");
    // A unit counts as assigned when its EINSATZ holds the operation's number.
    if (c.unit) db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, EINSATZ) VALUES ('Test " + uid + "', " + n + ")");
    if (c.release >= 0)
      db_->Exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT) VALUES (" + n +
                ", 'Nordheim', " + std::to_string(c.release) + ")");
    std::vector<std::string> numbers;
    // Only the first record can close anything. The others have no key, an unknown key and an
    // empty key, and must be passed over without an exception. The first also carries a wrong
    // EINSATZNUMMER, 1, to show that the key alone selects the row.
    CloseEinsaetze(*con,
                   R"([{"UNIQUE_ID":")" + uid + R"(","STATUS":"Geschlossen","ENDE":1893492000,"EINSATZNUMMER":1},)"
                   R"({"STATUS":"Geschlossen"},{"UNIQUE_ID":"unknown","STATUS":"Geschlossen"},{"UNIQUE_ID":""}])",
                   numbers, "sync", "Nordheim", c.mainPlaceOnly);
    EXPECT_EQ(numbers, c.closes ? std::vector<std::string>{n} : std::vector<std::string>{});
    // The record's own number never reaches the row.
    EXPECT_EQ(db_->Rows("SELECT EINSATZNUMMER, STATUS, COALESCE(ENDE, ''), COALESCE(ENDE_BENUTZER, '')"
                        " FROM EINSAETZE WHERE UNIQUE_ID = '" + uid + "'"),
              (std::vector<std::vector<std::string>>{
                  c.closes ? std::vector<std::string>{n, "Geschlossen", "2030-01-01 10:00:00", "sync"}
                           : std::vector<std::string>{n, c.status, "", ""}}));
  }
}

TEST_F(Inbound, OperationRowsAreChangedOnlyUnderReleasedOpenOperations) {
  // Operations: A released to Nordheim, B to Suedheim, C closed (released to Nordheim).
  std::map<std::string, std::string> op;
  // Keeps the database-assigned number of each operation under its key, for the inserts and
  // comparisons below.
  for (const char* uid : {"rec-a", "rec-b", "rec-c"}) {
    // uid is a plain character pointer; the std::string on the other side makes the comparison one
    // of contents, not of addresses.
    db_->Exec(std::string("INSERT INTO EINSAETZE (UNIQUE_ID, STATUS) VALUES ('") + uid + "', '" +
              (uid == std::string("rec-c") ? "Geschlossen" : "Erfasst") + "')");
    op[uid] = Scalar(std::string("SELECT EINSATZNUMMER FROM EINSAETZE WHERE UNIQUE_ID = '") + uid + "'");
    db_->Exec("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (" + op[uid] + ", '" +
              (uid == std::string("rec-b") ? "Suedheim" : "Nordheim") + "')");
  }
  struct Case {
    const char* name;
    const char* role;
    // nullptr means no row is stored beforehand, and the record gets a generated key such as
    // "p-neu-1".
    const char* patient;    // stored before the write in the operation of stored
    const char* stored;
    const char* operation;  // the record's EINSATZ_UNIQUE_ID
    bool written;
  };
  // Two operations must both be released and open: the one the stored row belongs to and the one
  // the record names. p-2 fails on the stored side, p-5 on the named side. The roles "*" and ""
  // may move a row out of rec-b.
  const Case cases[] = {
      {"own row", "Nordheim", "p-1", "rec-a", "rec-a", true},
      {"a row of a foreign operation", "Nordheim", "p-2", "rec-b", "rec-a", false},
      {"a row of a closed operation", "Nordheim", "p-3", "rec-c", "rec-a", false},
      {"record of a foreign operation", "Suedheim", "p-4", "rec-b", "rec-a", false},
      {"record of a closed operation", "Nordheim", "p-5", "rec-a", "rec-c", false},
      {"role * moves a foreign row", "*", "p-6", "rec-b", "rec-a", true},
      {"no role, no release check", "", "p-7", "rec-b", "rec-a", true},
      {"a new row", "Nordheim", nullptr, nullptr, "rec-a", true},
  };
  auto con = Con();
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string uid = c.patient ? c.patient : "p-neu-" + std::to_string(++i);
    if (c.patient)
      db_->Exec("INSERT INTO patienten (EINSATZNUMMER, NAME, UNIQUE_ID) VALUES (" + op[c.stored] + ", 'alt', '" + uid +
                "')");
    std::vector<InboundRowKeys> written;
    WriteRecords(*con,
                 R"([{"UNIQUE_ID":")" + uid + R"(","EINSATZ_UNIQUE_ID":")" + c.operation + R"(","NAME":"neu"}])",
                 InboundTable::kPatienten, written, "sync", c.role);
    // A written record moves the row to the operation it names, so p-6 goes from rec-b to rec-a. A
    // refused one leaves the row where it was stored.
    const std::string target = c.written ? op[c.operation] : (c.stored ? op[c.stored] : "");
    const std::string id = Scalar("SELECT ID FROM patienten WHERE UNIQUE_ID = '" + uid + "'");
    if (c.written) {
      ASSERT_EQ(written.size(), 1u);
      EXPECT_EQ(written[0].operation, op[c.operation]);
      EXPECT_EQ(written[0].id, id);
      EXPECT_EQ(written[0].uniqueId, uid);
    } else {
      EXPECT_TRUE(written.empty());
    }
    // Number and name are compared together, so a refusal that still changed one of them would
    // show. No section is named anywhere, and ABSCHNITT_ID then reads -1.
    EXPECT_EQ(db_->Rows("SELECT EINSATZNUMMER, NAME, ABSCHNITT_ID FROM patienten WHERE UNIQUE_ID = '" + uid + "'"),
              (std::vector<std::vector<std::string>>{{target, c.written ? "neu" : "alt", "-1"}}));
  }
  // Deletions follow the stored row's operation alone.
  db_->Exec("INSERT INTO patienten (EINSATZNUMMER, UNIQUE_ID) VALUES (" + op["rec-b"] + ", 'd-b'), (" + op["rec-c"] +
            ", 'd-c'), (" + op["rec-a"] + ", 'd-a')");
  std::vector<InboundRowKeys> deleted;
  // Passed over are d-b (released to another role), d-c (closed operation), d-x (no such row) and
  // the record without a key. d-a comes last, so the skipped ones must not end the run.
  DeleteRecords(*con, R"([{"UNIQUE_ID":"d-b"},{"UNIQUE_ID":"d-c"},{"UNIQUE_ID":"d-x"},{},{"UNIQUE_ID":"d-a"}])",
                InboundTable::kPatienten, deleted, "Nordheim");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].operation, op["rec-a"]);
  EXPECT_EQ(deleted[0].uniqueId, "d-a");
  // The section comes from the stored row, since the record carries only its key.
  EXPECT_EQ(deleted[0].section, "-1");
  EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(UNIQUE_ID ORDER BY UNIQUE_ID) FROM patienten WHERE UNIQUE_ID LIKE 'd-%'"),
            "d-b,d-c");
}

// The mark is appended to the end of the whole text, whatever the number of fields; even "API"
// without a separator gets it.
TEST(MasterTelegram, EveryTelegramGetsTheMark) {
  // The task telegrams carry it in their last field as well.
  const std::pair<const char*, const char*> cases[] = {
      {"EINSATZ|NEW|5|API", "EINSATZ|NEW|5|API_MASTER"},
      {"ALARM|AUFGABEN|START|5", "ALARM|AUFGABEN|START|5_MASTER"},
      {"ALARM|AUFGABEN|AAO|5", "ALARM|AUFGABEN|AAO|5_MASTER"},
      {"EINSATZ|AUFGABEN|5", "EINSATZ|AUFGABEN|5_MASTER"},
      {"ALARM|AUSLOESEN", "ALARM|AUSLOESEN_MASTER"},
      {"API", "API_MASTER"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(MasterTelegram(in), out) << in;
}

class Layer : public vektest::SuiteDatabaseTest<Layer> {
 protected:
  // Hides the base's function of the same name, so the base has to be called explicitly, and
  // first: the insert needs its database.
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    db_->Exec("INSERT INTO BENUTZER (BENUTZERNAME, API_USER) VALUES ('api_ost', 1), ('api_par', 1)");
  }
  // Returns the ids of the layers the save created, replaced or deleted; empty when nothing was
  // touched.
  std::vector<std::string> Save(std::string_view text, std::string_view user) {
    auto con = NewConnection(pool());
    std::vector<std::string> list;
    SaveLagekarteLayer(*con, text, user, list);
    return list;
  }
  std::string Scalar(const std::string& sql) { return db_->Scalar(sql); }
  // The left join keeps a layer without content, shown as an empty text. A layer with two content
  // rows would appear twice, so the comparisons also catch content that was added instead of
  // replaced.
  std::vector<std::vector<std::string>> Rows(std::string_view user) {
    return db_->Rows(
        "SELECT l.LAYERID, l.LAGEKARTE, l.ENABLED, l.ADD_USER, COALESCE(e.DATEN, '') FROM MAP_USERLAYER l"
        " LEFT JOIN MAP_LAGEKARTE e ON e.LAYERID = l.LAYERID WHERE l.LAYERNAME = 'Lagekarte_" +
        std::string(user) + " (VEKsync)' ORDER BY l.LAYERID, e.ID");
  }
};

TEST_F(Layer, OneLayerPerUserReplacedEnabledAndDeleted) {
  EXPECT_TRUE(Save("<>", "api_ost").empty());  // nothing to delete
  EXPECT_TRUE(Rows("api_ost").empty());
  // Posted as "API_Ost" but stored under "api_ost", the spelling in BENUTZER: upper and lower case
  // lead to the same layer.
  const std::vector<std::string> first = Save("<a/>", "API_Ost");
  ASSERT_EQ(first.size(), 1u);
  const std::string id = first[0];
  EXPECT_EQ(Rows("api_ost"), (std::vector<std::vector<std::string>>{{id, "2", "1", "api_ost", "<vekmap><a/></vekmap>"}}));
  // Switched off by hand, so that the next save has to switch the layer on again while keeping its
  // id.
  db_->Exec("UPDATE MAP_USERLAYER SET ENABLED = 0 WHERE LAYERID = " + id);
  EXPECT_EQ(Save("<b x=\"ä\"/>", "api_ost"), first);
  EXPECT_EQ(Rows("api_ost"),
            (std::vector<std::vector<std::string>>{{id, "2", "1", "api_ost", "<vekmap><b x=\"ä\"/></vekmap>"}}));
  EXPECT_EQ(Save("<>", "API_OST"), first);
  EXPECT_TRUE(Rows("api_ost").empty());
  // Asked of the content table directly, because Rows starts from the layers and could not show
  // content left behind.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MAP_LAGEKARTE WHERE LAYERID = " + id), "0");
}

TEST_F(Layer, OversizeTextIsRefusedAndChangesNothing) {
  Save("<keep/>", "api_ost");
  // The wrapper counts against the limit: <vekmap> has 8 characters and </vekmap> 9, together 17.
  // This text is one character longer than the room left.
  const std::string big(kLagekarteMaxChars - 17 + 1, 'x');
  EXPECT_THROW(Save(big, "api_ost"), std::runtime_error);
  EXPECT_EQ(Rows("api_ost").at(0).at(4), "<vekmap><keep/></vekmap>");
  // The longest text that fits is stored whole.
  const std::string fits(kLagekarteMaxChars - 17, 'y');
  Save(fits, "api_ost");
  // The stored length is exactly the limit, wrapper included, so nothing was cut off.
  EXPECT_EQ(Scalar("SELECT CHAR_LENGTH(DATEN) FROM MAP_LAGEKARTE e JOIN MAP_USERLAYER l ON l.LAYERID = e.LAYERID"
                   " WHERE l.LAYERNAME = 'Lagekarte_api_ost (VEKsync)'"),
            std::to_string(kLagekarteMaxChars));
}

TEST_F(Layer, ParallelFirstPostsLeaveOneLayer) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      try {
        // Odd threads post in upper case, so the race also covers two spellings of one user.
        Save("<p n=\"" + std::to_string(i) + "\"/>", i % 2 ? "API_PAR" : "api_par");
      } catch (...) {
        ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  const auto rows = Rows("api_par");
  // Which of the eight texts is stored last depends on the timing, so only the number of rows is
  // checked, not the content.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MAP_USERLAYER WHERE LAYERNAME = 'Lagekarte_api_par (VEKsync)'"), "1");
}

}  // namespace
}  // namespace vek
