#include "core/sqlblocks.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db_pool.h"
#include "core/db_query.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pageservices.h"
#include "core/params.h"
#include "core/sqlcontext.h"
#include "core/sqlrows.h"
#include "core/tagblocks.h"
#include "platform/text.h"

namespace vek {

namespace {

// Page buttons beyond this many are left out (a request could otherwise ask
// for one button per row of a large table).
constexpr long long kMaxNavigationPages = 10000;
constexpr int kMaxQueryParams = 202;

struct BoundStatement {
  std::string sql;
  std::vector<std::string> values;  // bound to :param0, :param1, ...
};

bool OneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Each {$name} of a query text (at most 202) becomes ":param<n>", taking
// single quotes directly around it and percent signs inside them along, so
// that {$name}, '{$name}', '%{$name}%', '%{$name}' and '{$name}%' are one
// parameter; its value is the request value, with the percent signs.
BoundStatement BindRequestValues(std::string_view sqlText, const PageRequest& request) {
  BoundStatement out{std::string(sqlText), {}};
  std::string& sql = out.sql;
  for (int n = 0; n < kMaxQueryParams; ++n) {
    const std::size_t start = sql.find("{$");
    if (start == std::string::npos) break;
    const std::size_t close = sql.find('}', start);
    if (close == std::string::npos) break;  // the statement keeps it and fails
    const std::string name = sql.substr(start + 2, close - start - 2);
    std::string value = GetParam(name, request.params);
    if (start > 0 && sql[start - 1] == '%') value = "%" + value;
    if (close + 1 < sql.size() && sql[close + 1] == '%') value += "%";

    const std::size_t from = start >= 2 ? start - 2 : 0;
    const std::size_t to = std::min(close + 3, sql.size());
    std::string piece = text::Trim(std::string_view(sql).substr(from, to - from));
    if (piece.size() > 1 && !OneOf(piece[1], "%'{")) piece.erase(1, 1);
    if (!piece.empty() && !OneOf(piece[0], "'{")) piece.erase(0, 1);
    if (piece.size() > 1 && !OneOf(piece[piece.size() - 2], "%'}") && piece.back() != '}')
      piece.erase(piece.size() - 2, 1);
    if (!piece.empty() && !OneOf(piece.back(), "'}")) piece.pop_back();

    const std::string marker = ":param" + std::to_string(n);
    const std::string replaced = ReplaceFirstText(sql, piece, marker);
    if (replaced == sql) break;  // nothing to cut: the statement keeps it and fails
    sql = replaced;
    out.values.push_back(std::move(value));
  }
  return out;
}

// A block's statement, with or without request values, goes to the server
// prepared and is kept on the connection: a page run again only executes
// it (the server reads and plans it once per connection).
void OpenBound(Query& query, const BoundStatement& bound) {
  query.SetPrepared(true);
  query.SetSQL(sqlctx::Unprotect(bound.sql));
  for (std::size_t i = 0; i < bound.values.size(); ++i)
    query.SetParam("param" + std::to_string(i), DbValue::Text(bound.values[i]));
  query.Open();
}

std::string StatusColor(const PageServices& services, const std::string& status) {
  if (services.StatusColorHTML) return services.StatusColorHTML(status);
  return "#FFFFFF";
}

// The tags SQL2HTML acts on, found in one scan of the text (case ignored).
enum BlockTag { kSqlOpen, kSqlClose, kSqlNavigation };
const text::TagScan kBlockTags{{"{sql}"}, {"{/sql}"}, {"{sqlnavigation}"}};

struct BlockTags {
  std::uint64_t found;
  explicit BlockTags(std::string_view text) : found(kBlockTags.Scan(text)) {}
  bool Has(BlockTag t) const { return (found & (std::uint64_t{1} << t)) != 0; }
  bool Block() const { return Has(kSqlOpen) && Has(kSqlClose); }
};

long long ToInteger(const std::string& s, const char* what) {
  long long v = 0;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  if (b != e && *b == '+') ++b;
  auto [ptr, ec] = std::from_chars(b, e, v);
  if (s.empty() || ec != std::errc() || ptr != e)
    throw std::runtime_error("'" + s + "' ist kein gültiger Integerwert (" + what + ")");
  return v;
}

thread_local SqlReadBudget* t_budget = nullptr;

}  // namespace

SqlReadBudget::SqlReadBudget(std::size_t maxRows, std::size_t maxBytes)
    : maxRows_(maxRows), maxBytes_(maxBytes), outer_(t_budget) {
  t_budget = this;
}

SqlReadBudget::~SqlReadBudget() { t_budget = outer_; }

SqlReadBudget* SqlReadBudget::Current() { return t_budget; }

bool SqlReadBudget::Take(std::size_t textBytes) {
  ++rows_;
  if (depth_ <= 1) bytes_ += textBytes;
  if (rows_ > maxRows_ || bytes_ > maxBytes_) exceeded_ = true;
  return !exceeded_;
}

// The nesting of SQL2HTML calls under a budget, and the server's row limit
// of the connection while they run: set before each query to the rows left
// and back to the server's default when the outermost call ends (a
// connection that cannot be set back is not given to others).
class SqlBlockDepth {
 public:
  SqlBlockDepth(SqlReadBudget* budget, Connection& connection) : budget_(budget), connection_(connection) {
    if (budget_) ++budget_->depth_;
  }
  ~SqlBlockDepth() {
    if (!budget_) return;
    if (--budget_->depth_ == 0 && limited_) {
      try {
        connection_.Execute("SET SESSION sql_select_limit = DEFAULT");
      } catch (const std::exception&) {
        connection_.MarkBroken();
      }
    }
  }
  SqlBlockDepth(const SqlBlockDepth&) = delete;
  SqlBlockDepth& operator=(const SqlBlockDepth&) = delete;

  // Before a block's query: false when the budget has run out (the block
  // then gives nothing).
  bool BeforeQuery() {
    if (!budget_) return true;
    if (budget_->exceeded()) return false;
    connection_.Execute("SET SESSION sql_select_limit = " + std::to_string(budget_->rowsLeft() + 1));
    limited_ = true;
    return true;
  }

 private:
  SqlReadBudget* budget_;
  Connection& connection_;
  bool limited_ = false;
};

void ParseandExecute(Query& query, std::string_view sqlText, const PageRequest& request,
                     WebSession* /*session*/) {
  try {
    const std::string head = text::AsciiLower(sqlText.substr(0, 6));
    if (head.rfind("select", 0) != 0 && head.rfind("with", 0) != 0) {
      addlogsync("Falscher Aufbau der SQL Abfrage");
      addlogsync("Abfrage: " + sqlctx::Unprotect(sqlText));
      query.SetSQL("select 'Fehler' from optionen LIMIT 1");
      query.Open();
      return;
    }
    OpenBound(query, BindRequestValues(sqlText, request));
  } catch (const std::exception& e) {
    query.Close();
    const std::string error = e.what();
    if (error.find("conversion error from string \"\"") == std::string::npos)
      addlogsync("Fehler ParseandExecute  (" + error + ")");
  }
}

std::string MakeSQLNavigation(Query& query, const std::string& text, const PageRequest& request) {
  try {
    std::string function = "showlageverlauf(";
    const std::string ajaxlage = GetParam("ajaxlage", request.params);
    if (ajaxlage.find("lageverlauf_own") != std::string::npos) function = "showlageverlauf_own(";
    if (ajaxlage.find("auftragsverfolgung") != std::string::npos) function = "showauftragall(";
    if (ajaxlage.find("auftragsverfolgung_offen") != std::string::npos)
      function = "showauftragsverfolgung_offen(";
    if (ajaxlage.find("lageverlauf_tag") != std::string::npos) {
      // a JavaScript string inside an attribute
      function = "showlageverlauf_tag('" +
                 HtmlEscape(JsStringEscape(GetParam("tag", request.params)), false) + "',";
    }

    const std::string block = ExtractTagBlock(text, "{sqlnavigation}", "{/sqlnavigation}");
    const std::string countQuery = TextBetween(block, "{sqlnavigation}", "{/sqlnavigation}");
    OpenBound(query, BindRequestValues(countQuery, request));
    const long long count = query.Eof() ? 0 : query.Field(0).AsInteger();
    query.Close();

    const long long seite = ToInteger(GetParam("seite", request.params), "seite");
    const long long records = ToInteger(GetParam("records", request.params), "records");
    if (records == 0) throw std::runtime_error("Division durch Null");
    long long pages = count / records + ((count % records != 0 && (count > 0) == (records > 0)) ? 1 : 0);
    if (pages < 1) pages = 1;
    if (pages > kMaxNavigationPages) pages = kMaxNavigationPages;

    std::string buttons;
    const std::string size = std::to_string(records);
    for (long long p = 1; p <= pages; ++p) {
      const std::string number = std::to_string(p);
      buttons += p == seite
                     ? "<button class=\"button fg-hover-white bg-hover-black bg-gray fg-white\" onclick=\""
                     : "<button class=\"button fg-hover-white bg-hover-black\" onclick=\"";
      buttons += function + size + "," + number + ")\">" + number + "</button> ";
    }
    const std::size_t at = text::FindNoCase(text, block);
    if (at == std::string::npos) return text;
    return text.substr(0, at) + buttons + text.substr(at + block.size());
  } catch (const std::exception& e) {
    query.Close();
    addlogsync(std::string("Fehler bei Erstellung der Navigation  (") + e.what() + ")");
    return text;
  }
}

namespace {

// The block's rows put in place of the block: where the text or the rows'
// own buffer has room for the result (no new buffer), otherwise into a text
// made once as long as the result. The page is never held more than twice,
// its rows and the new text.
void SpliceBlock(std::string& text, std::size_t at, std::size_t blockSize, std::string& rows) {
  const std::size_t total = text.size() - blockSize + rows.size();
  if (text.capacity() >= total) {
    text.replace(at, blockSize, rows);
  } else if (rows.capacity() >= total) {
    rows.insert(0, text, 0, at);
    rows.append(text, at + blockSize, std::string::npos);
    text.swap(rows);
  } else {
    std::string page;
    page.reserve(total);
    page.append(text, 0, at);
    page.append(rows);
    page.append(text, at + blockSize, std::string::npos);
    text.swap(page);
  }
  std::string().swap(rows);
}

// After the first rows of a long result the rows' text is made room for
// once, by the rows so far, instead of doubling while it grows: a doubling
// holds the old and the new buffer at once, near twice the block.
void ReserveForRows(std::string& rows, const Query& query, const SqlReadBudget* budget) {
  constexpr std::size_t kSample = 32;
  if (query.RecNo() != kSample || query.RecordCount() <= 2 * kSample) return;
  std::size_t estimate = rows.size() / kSample * query.RecordCount();
  estimate += estimate / 16;
  if (budget && budget->maxBytes() > budget->bytes())
    estimate = std::min(estimate, rows.size() + budget->maxBytes() - budget->bytes());
  rows.reserve(estimate);
}

}  // namespace

std::string SQL2HTML(std::string text, Connection* connection, const PageRequest& request,
                     WebSession* session) {
  BlockTags blocks(text);
  // nothing to run: no connection taken
  if (!connection && !blocks.Block() && !blocks.Has(kSqlNavigation)) return text;
  std::unique_ptr<Connection> own;
  if (!connection) {
    std::shared_ptr<DbPool> vek;
    DbPool* pool = request.pool;
    if (!pool) {
      vek = VekPool();
      pool = vek.get();
    }
    if (!pool) throw DbError("Verbindungsdefinition \"VEK\" ist nicht registriert");
    try {
      own = pool->Acquire();
    } catch (const DbError& e) {
      throw DatabaseUnreachable(e.what(), e.code(), e.sqlState());
    }
    connection = own.get();
  }

  const auto services = GetPageServices();
  std::string block;
  SqlReadBudget* budget = SqlReadBudget::Current();
  SqlBlockDepth depth(budget, *connection);
  try {
    Query query(*connection);
    for (; blocks.Block(); blocks = BlockTags(text)) {
      block = ExtractTagBlock(text, "{sql}", "{/sql}");
      const std::string inner = TextBetween(block, "{sql}", "{/sql}");
      const std::size_t bar = inner.find('|');
      const bool hasRowTemplate = bar != std::string::npos;
      const std::string sqlText = hasRowTemplate ? inner.substr(0, bar) : inner;
      const std::string rowTemplate = hasRowTemplate ? inner.substr(bar + 1) : std::string();

      std::string output;
      const bool run = depth.BeforeQuery();
      if (run) ParseandExecute(query, sqlText, request, session);

      try {
        // A block after the budget ran out stays empty (the query is closed).
        if (run && !query.Active()) throw DbError("Die Abfrage ist nicht geöffnet");
        // The field tags of the row template and its plan, made once per
        // query.
        std::vector<std::string> tags;
        std::vector<bool> status;
        std::shared_ptr<const sqlrows::RowPlan> plan;
        std::vector<std::string> values, colors;
        for (; !query.Eof(); query.Next()) {
          ReserveForRows(output, query, budget);
          if (hasRowTemplate) {
            const int fieldCount = query.FieldCount();
            if (tags.size() != static_cast<std::size_t>(fieldCount)) {
              tags.clear();
              status.clear();
              for (int c = 0; c < fieldCount; ++c) {
                tags.push_back("%" + text::AsciiUpper(query.Field(c).name()) + "%");
                status.push_back(query.Field(c).name() == "STATUS");
              }
              plan = sqlrows::RowPlan::For(rowTemplate, tags, status);
            }
            if (plan) {
              // (each value into the text of the row before: no new text per
              // field once the first rows have made room)
              values.resize(tags.size());
              for (int c = 0; c < fieldCount; ++c) {
                std::string& value = values[static_cast<std::size_t>(c)];
                value.clear();
                query.Field(c).AppendString(value);
              }
              if (plan->needsColors()) {
                colors.assign(tags.size(), std::string());
                for (std::size_t c = 0; c < tags.size(); ++c)
                  if (status[c]) colors[c] = StatusColor(*services, values[c]);
              }
              const std::size_t before = output.size();
              if (plan->Append(output, values, colors)) {
                output += "\r\n";
                if (budget && !budget->Take(output.size() - before)) break;
                continue;
              }
            }
            std::string copy = rowTemplate;
            for (int c = 0; c < fieldCount; ++c) {
              const FieldValue field = query.Field(c);
              const std::string value = field.AsString();
              copy = sqlctx::ReplaceInContext(copy, tags[static_cast<std::size_t>(c)],
                                              HtmlEscape(value, true), value);
              if (field.name() == "STATUS")
                copy = ReplaceAllText("%STATUSFARBE%", StatusColor(*services, value), copy);
            }
            if (ContainsText(copy, "{innersql}")) {
              copy = ReplaceAllText("{innersql}", "{sql}", copy);
              copy = ReplaceAllText("{/innersql}", "{/sql}", copy);
              copy = SQL2HTML(copy, connection, request, session);
            }
            output += copy;
            output += "\r\n";
            if (budget && !budget->Take(copy.size() + 2)) break;
          } else {
            const std::size_t before = output.size();
            for (int c = 0; c < query.FieldCount(); ++c) {
              output += HtmlEscape(query.Field(c).AsString(), false);
              output += " \r\n";
            }
            if (budget && !budget->Take(output.size() - before)) break;
          }
        }
      } catch (const std::exception& e) {
        addlogsync("Fehler bei SQL Verarbeitung. \"" + sqlctx::Unprotect(block) + " (" + e.what() +
                   ")");
      }
      query.Close();
      if (connection->IsBroken()) throw DatabaseUnreachable("Verbindung zur Datenbank verloren");
      // The block begins at the first "{sql}"; replacing it there also ends
      // blocks whose tags are written in another case.
      const std::size_t at = text::FindNoCase(text, "{sql}");
      SpliceBlock(text, at, block.size(), output);
    }
    if (blocks.Has(kSqlNavigation)) text = MakeSQLNavigation(query, text, request);
  } catch (const DatabaseUnreachable&) {
    throw;
  } catch (const std::exception& e) {
    addlogsync("Fehler bei SQL2HTML. \"" + sqlctx::Unprotect(block) + "\": " + e.what());
  }
  return text;
}

}  // namespace vek
