// SQL blocks of page templates: {sql}query|row template{/sql}, with nested
// {innersql}query|row{/innersql} blocks run once per outer row, %NAME%
// fields, %STATUSFARBE% and one {sqlnavigation}count query{/sqlnavigation}
// block that becomes page buttons. Request values ({$name}) in a query are
// always bound as parameters, never written into its text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/pageproducer.h"
#include "core/websession.h"

namespace vek {

class Connection;
class Query;

// The rows and the text that the SQL blocks of one render may read, for
// renders that become documents: while a budget is in place on the thread,
// the server gives each block's query at most the rows left (plus one, to
// see that there are more), a block stops once the rows or the text it has
// made run over, and later blocks give nothing. exceeded() then says so,
// and the caller refuses the document instead of laying out a cut one.
class SqlReadBudget {
 public:
  SqlReadBudget(std::size_t maxRows, std::size_t maxBytes);
  ~SqlReadBudget();
  SqlReadBudget(const SqlReadBudget&) = delete;
  SqlReadBudget& operator=(const SqlReadBudget&) = delete;

  // The budget of the thread's render, nullptr without one.
  static SqlReadBudget* Current();

  std::size_t maxRows() const { return maxRows_; }
  std::size_t maxBytes() const { return maxBytes_; }
  std::size_t rows() const { return rows_; }
  bool exceeded() const { return exceeded_; }
  // The rows a query may still give before the budget runs over.
  std::size_t rowsLeft() const { return rows_ < maxRows_ ? maxRows_ - rows_ : 0; }
  std::size_t bytes() const { return bytes_; }
  // Counts a row read and the text it made (the text only of the blocks of
  // the page itself: a nested block's text is part of its outer row); false
  // once the rows or the text run over.
  bool Take(std::size_t textBytes);
  void MarkExceeded() { exceeded_ = true; }

 private:
  friend class SqlBlockDepth;
  std::size_t maxRows_, maxBytes_;
  std::size_t rows_ = 0, bytes_ = 0;
  int depth_ = 0;
  bool exceeded_ = false;
  SqlReadBudget* outer_;
};

// Expands every {sql} block of the text, all on one connection: the given
// one, or one taken from the request's pool (or the pool of "VEK") and
// given back at the end. Raises DatabaseUnreachable when no connection can
// be had or it is lost on the way; every other failure is logged and leaves
// the text as far as it got.
std::string SQL2HTML(std::string text, Connection* connection, const PageRequest& request,
                     WebSession* session);

// Sets the query's statement from a block's query text and opens it: only a
// text beginning with "select" or "with" runs (otherwise the one-row query
// "select 'Fehler' from optionen LIMIT 1"); each {$name} becomes a
// parameter bound with the request value. Never raises; on failure the
// query stays closed.
void ParseandExecute(Query& query, std::string_view sqlText, const PageRequest& request,
                     WebSession* session);

// Replaces the first {sqlnavigation} block of the text by page buttons; on
// failure the text stays as it was.
std::string MakeSQLNavigation(Query& query, const std::string& text, const PageRequest& request);

}  // namespace vek
