/*
 * Holds server-side statement handles in two lists and read statement texts in a third, each
 * searched linearly by hash first and full text second. A handle enters through Trial or Keep,
 * moves from trial to kept through Promote, and leaves by eviction, Drop, Release or Clear. Find
 * and Promote each search one list only, so a null from one says nothing about the other.
 */
#include "core/db_stmtcache.h"

#include <mysql.h>

#include <algorithm>
#include <functional>

namespace vek::detail {

namespace {
std::size_t HashOf(std::string_view text) {
  // 0 marks an empty place of the remembered texts.
  const std::size_t h = std::hash<std::string_view>{}(text);
  return h == 0 ? 1 : h;
}
}  // namespace

StatementCache::~StatementCache() { Clear(); }

// The handle stays owned by the cache: a later Keep, Promote, Drop or Clear may close it.
MYSQL_STMT* StatementCache::Find(std::string_view text) {
  if (entries_.empty()) return nullptr;
  const std::size_t h = HashOf(text);
  for (auto it = entries_.end(); it != entries_.begin();) {
    --it;
    if (it->hash == h && it->text == text) {
      MYSQL_STMT* st = it->statement;
      // Moves the hit to the back and keeps the order of the rest: a hit on A in A B C gives B C
      // A, so the front is the next to be evicted.
      std::rotate(it, it + 1, entries_.end());
      return st;
    }
  }
  return nullptr;
}

MYSQL_STMT* StatementCache::Promote(std::string_view text) {
  if (trial_.empty()) return nullptr;
  const std::size_t h = HashOf(text);
  for (auto it = trial_.begin(); it != trial_.end(); ++it) {
    if (it->hash == h && it->text == text) {
      // Taken out before the erase, which would destroy the entry.
      Entry e = std::move(*it);
      trial_.erase(it);
      MYSQL_STMT* st = e.statement;
      if (entries_.size() >= kCapacity) {
        mysql_stmt_close(entries_.front().statement);
        entries_.erase(entries_.begin());
      }
      entries_.push_back(std::move(e));
      return st;
    }
  }
  return nullptr;
}

// After this the caller owns the handle and must close it or hand it back.
void StatementCache::Release(MYSQL_STMT* statement) {
  for (auto* list : {&entries_, &trial_}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if (it->statement == statement) {
        list->erase(it);
        return;
      }
    }
  }
}

// Closes the handle even when neither list holds it.
void StatementCache::Drop(MYSQL_STMT* statement) {
  Release(statement);
  mysql_stmt_close(statement);
}

std::shared_ptr<const ParsedText> StatementCache::Parse(std::string_view sql, bool backslashEscapes,
                                                       bool positional) {
  // The flags are mixed in because the same text reads differently under them; the comparison
  // below still decides.
  const std::size_t h = HashOf(sql) ^ (backslashEscapes ? 0 : 0x9e3779b97f4a7c15ull) ^
                        (positional ? 0x5bd1e995ull : 0);
  for (auto it = parsed_.end(); it != parsed_.begin();) {
    --it;
    if (it->hash == h && it->text->backslashEscapes == backslashEscapes &&
        it->text->positional == positional && it->text->sql == sql) {
      // Shared ownership lets a query go on using its text after eviction here.
      auto found = it->text;
      std::rotate(it, it + 1, parsed_.end());
      return found;
    }
  }
  auto made = std::make_shared<ParsedText>();
  made->sql.assign(sql);
  made->backslashEscapes = backslashEscapes;
  made->positional = positional;
  made->parsed = positional ? ParsePositionalParams(made->sql, backslashEscapes)
                            : ParseNamedParams(made->sql, backslashEscapes);
  if (parsed_.size() >= kCapacity) parsed_.erase(parsed_.begin());
  parsed_.push_back({h, made});
  return made;
}

// Does not look for an entry with the same text, so call it after Find has missed.
void StatementCache::Keep(std::string_view text, MYSQL_STMT* statement) {
  if (entries_.size() >= kCapacity) {
    mysql_stmt_close(entries_.front().statement);
    entries_.erase(entries_.begin());
  }
  entries_.push_back({HashOf(text), std::string(text), statement});
}

void StatementCache::Trial(std::string_view text, MYSQL_STMT* statement) {
  if (trial_.size() >= kTrial) {
    mysql_stmt_close(trial_.front().statement);
    trial_.erase(trial_.begin());
  }
  trial_.push_back({HashOf(text), std::string(text), statement});
}

// Leaves the read texts in place, as they hold nothing on the server.
void StatementCache::Clear() {
  for (auto& e : entries_) mysql_stmt_close(e.statement);
  entries_.clear();
  for (auto& e : trial_) mysql_stmt_close(e.statement);
  trial_.clear();
}

}  // namespace vek::detail
