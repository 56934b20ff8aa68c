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

MYSQL_STMT* StatementCache::Take(std::string_view text) {
  if (entries_.empty()) return nullptr;
  const std::size_t h = HashOf(text);
  for (auto it = entries_.end(); it != entries_.begin();) {
    --it;
    if (it->hash == h && it->text == text) {
      MYSQL_STMT* st = it->statement;
      entries_.erase(it);
      return st;
    }
  }
  return nullptr;
}

bool StatementCache::SeenBefore(std::string_view text) {
  const std::size_t h = HashOf(text);
  for (std::size_t& s : seen_) {
    if (s == h) {
      s = 0;  // kept from now on, or runs once more with one round trip
      return true;
    }
  }
  seen_[seenNext_] = h;
  seenNext_ = (seenNext_ + 1) % kRemembered;
  return false;
}

void StatementCache::Keep(std::string_view text, MYSQL_STMT* statement) {
  if (entries_.size() >= kCapacity) {
    mysql_stmt_close(entries_.front().statement);
    entries_.erase(entries_.begin());
  }
  entries_.push_back({HashOf(text), std::string(text), statement});
}

void StatementCache::Clear() {
  for (auto& e : entries_) mysql_stmt_close(e.statement);
  entries_.clear();
  seen_.fill(0);
}

}  // namespace vek::detail
