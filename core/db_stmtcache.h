// Prepared statements kept on one database connection, by the statement
// text as it goes to the server, so that a statement run again on the
// connection is only executed: one round trip instead of a prepare, an
// execute and a close each time.
//
// - A text run the first time on the connection is prepared and executed
//   in one round trip and then waits among the few on trial (kTrial, the
//   oldest closed for a new one); run again, it moves up to the kept ones.
//   So a statement is prepared once, and statements built anew each time
//   do not push the kept ones out.
// - At most kCapacity statements are kept; the one unused longest is closed
//   for a new one. 115 connections keep at most 115 * (kCapacity + kTrial),
//   well below the server's max_prepared_stmt_count (16382 by default).
// - A kept statement that failed is closed and forgotten (Drop).
// - The statements live as long as the connection: closed with it, before
//   the connection itself is closed.
// The cache also keeps the statement texts read for their named parameters
// (the same number, the one used longest ago given up first), so a text
// run again is not read again.
// Used by one thread at a time, like its connection.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_params.h"

struct st_mysql_stmt;

namespace vek::detail {

// A statement text with its named parameters read (ParseNamedParams), or
// its bare markers (ParsePositionalParams).
struct ParsedText {
  std::string sql;
  bool backslashEscapes = true;
  bool positional = false;
  ParsedStatement parsed;
};

class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 32;
  static constexpr std::size_t kTrial = 8;

  StatementCache() = default;
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The kept statement for this text (from now on the one used last);
  // nullptr when none is kept.
  st_mysql_stmt* Find(std::string_view text);
  // The statement on trial for this text, moved up to the kept ones;
  // nullptr when none is on trial.
  st_mysql_stmt* Promote(std::string_view text);
  // Closes a kept (or trial) statement and forgets it.
  void Drop(st_mysql_stmt* statement);
  // Forgets a kept (or trial) statement without closing it: its caller
  // holds it for a while (rows read one at a time) and keeps it again.
  void Release(st_mysql_stmt* statement);
  // Keeps a prepared statement for its text (closing the one unused
  // longest when the cache is full).
  void Keep(std::string_view text, st_mysql_stmt* statement);
  // Puts a statement prepared for its first run on trial (closing the
  // oldest on trial when there are kTrial).
  void Trial(std::string_view text, st_mysql_stmt* statement);
  // Closes every kept statement and every one on trial.
  void Clear();
  std::size_t size() const { return entries_.size(); }
  std::size_t onTrial() const { return trial_.size(); }

  // The statement text read for its named parameters (or its bare markers).
  std::shared_ptr<const ParsedText> Parse(std::string_view sql, bool backslashEscapes,
                                          bool positional = false);

 private:
  struct Entry {
    std::size_t hash;
    std::string text;
    st_mysql_stmt* statement;
  };
  std::vector<Entry> entries_;  // back: used last
  std::vector<Entry> trial_;    // back: put on trial last
  struct ParsedEntry {
    std::size_t hash;
    std::shared_ptr<const ParsedText> text;
  };
  std::vector<ParsedEntry> parsed_;  // back: used last
};

}  // namespace vek::detail
