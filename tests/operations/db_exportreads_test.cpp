// What the database reads for an export of a long journal: every batch
// starts where the one before ended, so the rows the server goes through
// grow with the journal, not with its square. A statement kept on the
// connection and run again after another statement on the same table was
// once run on a plan that went through the operation's index entries from
// the start for every batch.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/db.h"
#include "operations/exportbatches.h"
#include "operations/ief.h"
#include "operations/xmleinsatzdaten.h"
#include "support/testdatabase.h"

namespace {

constexpr long long kJournalRows = 20000;
constexpr std::size_t kBatch = 100;

class ExportReads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new vektest::TestDatabase();
    // One connection: the export's own statements and the counters below
    // run on the same session.
    db_->RegisterVek({.maxConnections = 1});
    db_->Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STICHWORT_KLARTEXT, STATUS) VALUES (7, 'Brand', 'Aktiv'),"
              " (8, 'Hilfe', 'Aktiv')");
    // Operation 7's long journal among the rows of another operation.
    db_->Exec("INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, ADD_TIMESTAMP, TYP, VON, AN, EINTRAG)"
              " SELECT IF(seq % 10 = 0, 8, 7), 'einsatzleiter', NOW() - INTERVAL seq MINUTE, 'Lagemeldung',"
              " 'ELW 1', 'Leitstelle', CONCAT('Meldung ', seq) FROM seq_1_to_" +
              std::to_string(kJournalRows * 10 / 9));
    db_->Exec("ANALYZE TABLE EINSATZVERLAUF");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  // Index and table rows the session's server went through so far (rows
  // handed on, and rows tested inside the engine against a pushed
  // condition).
  static long long RowsGoneThrough() {
    auto con = vek::NewConnection();
    auto q = vek::NewQuery(*con);
    q->SetSQL(
        "SELECT SUM(VARIABLE_VALUE) AS N FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME IN"
        " ('HANDLER_READ_NEXT', 'HANDLER_READ_PREV', 'HANDLER_READ_RND_NEXT', 'HANDLER_ICP_ATTEMPTS')");
    q->Open();
    return q->Field("N").AsInteger();
  }

  static inline vektest::TestDatabase* db_ = nullptr;
};

// Counts what a sink is given.
class CountingSink final : public vek::ExportSink {
 public:
  void Write(std::string_view bytes) override { size += bytes.size(); }
  std::size_t size = 0;
};

TEST_F(ExportReads, RowsGoneThroughGrowWithTheJournal) {
  struct Case {
    const char* name;
    std::function<std::size_t()> run;  // the rows or bytes it gave
  };
  const std::vector<Case> cases = {
      {"journal in batches",
       [] {
         auto con = vek::NewConnection();
         vek::ExportBatches batches(*con,
                                    {"SELECT ID, EINTRAG", "FROM EINSATZVERLAUF WHERE EINSATZNUMMER = :n", "ID"},
                                    vek::DbValue(7LL), kBatch);
         std::size_t rows = 0;
         long long last = 0;
         while (batches.Next()) {
           for (vek::Query& q = batches.rows(); !q.Eof(); q.Next(), ++rows) {
             const long long id = q.Field("ID").AsInteger();
             EXPECT_GT(id, last);
             last = id;
           }
         }
         EXPECT_EQ(rows, static_cast<std::size_t>(kJournalRows));
         return rows;
       }},
      {"IEF export",
       [] {
         auto con = vek::NewConnection();
         CountingSink sink;
         vek::IEFExport(*con, "7", sink, kBatch);
         return sink.size;
       }},
      {"XML export",
       [] {
         CountingSink sink;
         vek::EinsatzToXml("7", sink, kBatch);
         return sink.size;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twice: the statements of the second run are those kept from the first.
    for (int run = 1; run <= 2; ++run) {
      const long long before = RowsGoneThrough();
      EXPECT_GT(c.run(), 0u);
      const long long through = RowsGoneThrough() - before;
      // Each journal row is gone through a few times (its key for the
      // bound of its batch, its row, the pushed conditions); from the start
      // of the index for every batch it would be about a hundred times.
      EXPECT_LT(through, 8 * kJournalRows) << "run " << run << ": " << through << " rows gone through";
    }
  }
}

}  // namespace
