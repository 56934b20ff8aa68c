#include "operations/exportbatches.h"

namespace vek {

ExportBatches::ExportBatches(Connection& con, const ExportRows& rows, DbValue n, std::size_t batchRows)
    : bound_(NewQuery(con)), rows_(NewQuery(con)), n_(std::move(n)), batchRows_(batchRows ? batchRows : 1) {
  const std::string from = std::string(" ") + rows.from;
  const std::string after = std::string(" AND ") + rows.key + " > :after";
  const std::string order = std::string(" ORDER BY ") + rows.key;
  const std::string upto = std::string(" AND ") + rows.key + " <= :upto" + order;
  // The last key of the next batch: the greatest of its keys.
  const std::string bound = std::string("SELECT MAX(B.K) FROM (SELECT ") + rows.key + " AS K" + from;
  boundFirst_ = bound + order + " LIMIT :rows) B";
  boundLater_ = bound + after + order + " LIMIT :rows) B";
  rowsFirst_ = rows.columns + from + upto;
  rowsLater_ = rows.columns + from + after + upto;
}

bool ExportBatches::Next() {
  if (done_) return false;
  bound_->SetSQL(started_ ? boundLater_ : boundFirst_);
  // The bound after a key is prepared for every batch: kept and run again
  // after the rows of the batch before, the server went through the index
  // from the first key each time, so that a long journal cost the square of
  // its length. The first bound, and the rows between two keys, keep their
  // plan.
  bound_->SetKeepStatement(!started_);
  bound_->SetParam("n", n_);
  bound_->SetParam("rows", DbValue(static_cast<long long>(batchRows_)));
  if (started_) bound_->SetParam("after", after_);
  bound_->Open();
  const FieldValue last = bound_->Field(0);
  if (bound_->Eof() || last.IsNull()) {
    done_ = true;
    rows_->Close();
    return false;
  }
  const DbValue upto = last.type() == FieldType::Text || last.type() == FieldType::Memo
                           ? DbValue(last.AsString())
                           : DbValue(last.AsInteger());
  rows_->SetSQL(started_ ? rowsLater_ : rowsFirst_);
  rows_->SetParam("n", n_);
  if (started_) rows_->SetParam("after", after_);
  rows_->SetParam("upto", upto);
  rows_->Open();
  after_ = upto;
  started_ = true;
  return true;
}

}  // namespace vek
