// Prepared statements kept on one database connection, by the statement
// text as it goes to the server, so that a statement run again on the
// connection is only executed: one round trip instead of a prepare, an
// execute and a close each time.
//
// - A text is prepared for keeping the second time it runs on the
//   connection; a text seen once runs with prepare and execute in one round
//   trip and is closed again, so statements built anew each time do not
//   fill the server with prepared statements.
// - At most kCapacity statements are kept; the one unused longest is closed
//   for a new one. 115 connections keep at most 115 * kCapacity, well below
//   the server's max_prepared_stmt_count (16382 by default).
// - A statement is taken out while it runs and given back only after a run
//   without any error; one that failed is closed.
// - The statements live as long as the connection: closed with it, before
//   the connection itself is closed.
// Used by one thread at a time, like its connection.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql_stmt;

namespace vek::detail {

class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 32;

  StatementCache() = default;
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The kept statement for this text, taken out of the cache; nullptr when
  // none is kept.
  st_mysql_stmt* Take(std::string_view text);
  // Notes that the text runs now; true when it ran before on this
  // connection (recently enough to be remembered).
  bool SeenBefore(std::string_view text);
  // Keeps a prepared statement for its text (closing the one unused
  // longest when the cache is full).
  void Keep(std::string_view text, st_mysql_stmt* statement);
  // Closes every kept statement.
  void Clear();
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::size_t hash;
    std::string text;
    st_mysql_stmt* statement;
  };
  static constexpr std::size_t kRemembered = 64;
  std::vector<Entry> entries_;  // back: used last
  std::array<std::size_t, kRemembered> seen_{};  // hashes of texts run once
  std::size_t seenNext_ = 0;
};

}  // namespace vek::detail
