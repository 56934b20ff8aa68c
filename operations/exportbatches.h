// The rows of an export's statement read in batches, so that an export
// holds at most one batch of rows, never all rows of a long journal.
//
//   ExportBatches units(con, {"SELECT E.RUFNAME, E.TYP", "FROM EINSATZMITTEL E WHERE E.EINSATZNUMMER = :n",
//                             "E.RUFNAME"}, DbValue(12LL));
//   while (units.Next())
//     for (Query& q = units.rows(); !q.Eof(); q.Next()) write(q);
//
// The rows come in the order of the key column, which must be unique among
// them (a primary key, a unique call sign): each batch is the next rows
// after the last key of the one before (at most batchRows of them), so
// every row is read once, in the order one statement with "ORDER BY key"
// gives. Rows added or removed meanwhile are met or missed as a later read
// would meet or miss them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/db_helpers.h"

namespace vek {

struct ExportRows {
  const char* columns;  // "SELECT ..." without FROM
  const char* from;     // "FROM ... WHERE ..." with ":n", without ORDER BY
  const char* key;      // the key column as the statement names it
};

// Rows of an export per batch; large enough that the statements cost
// little beside the rows, small enough that a batch of long texts stays
// small.
inline constexpr std::size_t kExportBatchRows = 500;

class ExportBatches {
 public:
  ExportBatches(Connection& con, const ExportRows& rows, DbValue n, std::size_t batchRows = kExportBatchRows);

  // Opens the next batch: false when no rows are left.
  bool Next();
  // The rows of the batch, standing on its first row.
  Query& rows() { return *rows_; }

 private:
  std::unique_ptr<Query> bound_;  // the last key of the next batch
  std::unique_ptr<Query> rows_;
  std::string boundFirst_, boundLater_, rowsFirst_, rowsLater_;
  DbValue n_;
  std::size_t batchRows_;
  bool started_ = false;
  bool done_ = false;
  DbValue after_;
};

}  // namespace vek
