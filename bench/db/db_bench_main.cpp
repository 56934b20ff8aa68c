// Single-row GetSQLFieldByParams round trips per second through the pool,
// against the same statement run with the client library directly on a
// connection of each thread's own (same run, same server): prepared and
// executed in one round trip and closed, as a one-off statement runs; and,
// for comparison, prepared once per connection and only executed after that
// (what the pool's kept statements do).
//
//   db_bench [seconds per round and mode, default 1] [pool|direct|kept]
//
// Goal: pool >= 0.95x direct at 1 and at 32 threads (medians of the rounds).
//
// The server comes from VEK_DB_HOST, VEK_DB_PORT, VEK_DB_USER,
// VEK_DB_PASSWORD or var/testdb/conn.env (bash scripts/testdb start). The
// benchmark works in a database of its own, dropped at the end.
#include <mysql.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/db.h"
#include "tests/support/dbserverenv.h"

namespace {

constexpr const char* kSql = "SELECT NAME FROM bench WHERE ID = :param1";
constexpr const char* kDirectSql = "SELECT NAME FROM bench WHERE ID = ?";
constexpr int kRows = 1000;
constexpr int kRounds = 5;

vek::DbSettings ServerSettings() {
  vek::DbSettings s = vektest::DbServerFromEnv();
  s.database.clear();
  return s;
}

// A connection with the options the pool uses (character set, time-outs,
// no reconnect), so that the comparison measures the pool and its layer.
MYSQL* Connect(const vek::DbSettings& s) {
  MYSQL* m = mysql_init(nullptr);
  unsigned proto = MYSQL_PROTOCOL_TCP;
  mysql_options(m, MYSQL_OPT_PROTOCOL, &proto);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  my_bool off = 0;
  mysql_options(m, MYSQL_OPT_RECONNECT, &off);
  mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &off);
  unsigned t = s.connectTimeoutSeconds;
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &t);
  t = s.readTimeoutSeconds;
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &t);
  t = s.writeTimeoutSeconds;
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &t);
  if (!mysql_real_connect(m, s.host.c_str(), s.user.c_str(), s.password.c_str(),
                          s.database.empty() ? nullptr : s.database.c_str(), s.port, nullptr, 0))
    throw std::runtime_error(std::string("connect: ") + mysql_error(m));
  return m;
}

void Exec(MYSQL* m, const std::string& sql) {
  if (mysql_real_query(m, sql.data(), sql.size()) != 0)
    throw std::runtime_error(sql + ": " + mysql_error(m));
}

// The first column of the first row of an executed statement as text
// (empty for none or NULL).
std::string FirstText(MYSQL_STMT* st) {
  char buf[256];
  unsigned long len = 0;
  my_bool isNull = 0;
  MYSQL_BIND r;
  std::memset(&r, 0, sizeof r);
  r.buffer_type = MYSQL_TYPE_STRING;
  r.buffer = buf;
  r.buffer_length = sizeof buf;
  r.length = &len;
  r.is_null = &isNull;
  mysql_stmt_bind_result(st, &r);
  std::string out;
  if (mysql_stmt_fetch(st) == 0 && !isNull) out.assign(buf, len);
  return out;
}

// The same work as one GetSQLFieldByParams call, on a held connection:
// prepare and execute in one round trip, text parameter, buffered result.
std::string DirectOnce(MYSQL* m, const std::string& value) {
  MYSQL_STMT* st = mysql_stmt_init(m);
  MYSQL_BIND p;
  std::memset(&p, 0, sizeof p);
  unsigned long plen = value.size();
  p.buffer_type = MYSQL_TYPE_STRING;
  p.buffer = const_cast<char*>(value.data());
  p.buffer_length = plen;
  p.length = &plen;
  unsigned int count = 1;
  mysql_stmt_attr_set(st, STMT_ATTR_PREBIND_PARAMS, &count);
  mysql_stmt_bind_param(st, &p);
  if (mariadb_stmt_execute_direct(st, kDirectSql, std::strlen(kDirectSql)) != 0 || mysql_stmt_store_result(st) != 0) {
    std::string e = mysql_stmt_error(st);
    mysql_stmt_close(st);
    throw std::runtime_error("direct: " + e);
  }
  std::string out = FirstText(st);
  mysql_stmt_close(st);
  return out;
}

// The same statement prepared once on a held connection and executed each
// time (no prepare, no close per call).
class KeptStatement {
 public:
  explicit KeptStatement(MYSQL* m) : st_(mysql_stmt_init(m)) {
    if (mysql_stmt_prepare(st_, kDirectSql, std::strlen(kDirectSql)) != 0)
      throw std::runtime_error(std::string("prepare: ") + mysql_stmt_error(st_));
  }
  ~KeptStatement() { mysql_stmt_close(st_); }
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;

  std::string Run(const std::string& value) {
    MYSQL_BIND p;
    std::memset(&p, 0, sizeof p);
    unsigned long plen = value.size();
    p.buffer_type = MYSQL_TYPE_STRING;
    p.buffer = const_cast<char*>(value.data());
    p.buffer_length = plen;
    p.length = &plen;
    mysql_stmt_bind_param(st_, &p);
    if (mysql_stmt_execute(st_) != 0 || mysql_stmt_store_result(st_) != 0)
      throw std::runtime_error(std::string("kept: ") + mysql_stmt_error(st_));
    std::string out = FirstText(st_);
    mysql_stmt_free_result(st_);
    return out;
  }

 private:
  MYSQL_STMT* st_;
};

struct Result {
  double perSecond;
  long long errors;
  double cpuMicrosPerCall;  // client CPU time of the calling threads
};

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <typename Work>
Result Measure(int threads, double seconds, Work work) {
  std::atomic<bool> stop{false};
  std::atomic<long long> total{0}, errors{0};
  std::atomic<long long> cpuNanos{0};
  std::vector<std::thread> ts;
  const auto start = std::chrono::steady_clock::now();
  for (int t = 0; t < threads; ++t) {
    ts.emplace_back([&, t] {
      long long n = 0, bad = 0;
      auto session = work(t);
      const double cpu0 = ThreadCpuSeconds();
      for (int i = t; !stop.load(std::memory_order_relaxed); i += threads) {
        const int id = 1 + (i % kRows);
        if (session(id) != "Name " + std::to_string(id)) ++bad;
        ++n;
      }
      cpuNanos += static_cast<long long>((ThreadCpuSeconds() - cpu0) * 1e9);
      total += n;
      errors += bad;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : ts) t.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double calls = static_cast<double>(std::max(1LL, total.load()));
  return {static_cast<double>(total.load()) / elapsed, errors.load(),
          static_cast<double>(cpuNanos.load()) / 1000.0 / calls};
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  // "pool" or "direct": only that mode (for profiling one of them).
  const std::string only = argc > 2 ? argv[2] : "";
  vek::DbLibraryInit();
  vek::DbSettings server = ServerSettings();
  const std::string dbName = "vekbench_" + std::to_string(getpid());
  try {
    MYSQL* admin = Connect(server);
    Exec(admin, "CREATE DATABASE " + dbName);
    Exec(admin, "CREATE TABLE " + dbName + ".bench (ID INT PRIMARY KEY, NAME VARCHAR(40)) ENGINE=InnoDB");
    std::string insert = "INSERT INTO " + dbName + ".bench VALUES ";
    for (int i = 1; i <= kRows; ++i) insert += (i > 1 ? "," : "") + ("(" + std::to_string(i) + ",'Name " + std::to_string(i) + "')");
    Exec(admin, insert);

    vek::DbSettings s = server;
    s.database = dbName;
    vek::DbPool pool(s);

    auto pooled = [&](int) {
      return [&](int id) { return vek::GetSQLFieldByParams(kSql, std::to_string(id), &pool); };
    };
    auto layer = [&](int) {
      std::shared_ptr<vek::Connection> c(pool.Acquire().release());
      return [c](int id) {
        auto q = vek::NewQuery(*c);
        q->SetSQL(kSql);
        q->SetParamLines(std::to_string(id));
        q->Open();
        return q->Field(0).AsString();
      };
    };
    if (only == "layer") {
      for (int th : {1, 32}) { auto r = Measure(th, seconds, layer); std::printf("layer %d: %.0f/s cpu %.1f\n", th, r.perSecond, r.cpuMicrosPerCall); }
    }
    auto direct = [&](int) {
      std::shared_ptr<MYSQL> m(Connect(s), mysql_close);
      return [m](int id) { return DirectOnce(m.get(), std::to_string(id)); };
    };
    auto kept = [&](int) {
      std::shared_ptr<MYSQL> m(Connect(s), mysql_close);
      auto st = std::make_shared<KeptStatement>(m.get());
      return [m, st](int id) { return st->Run(std::to_string(id)); };
    };

    std::printf("db_bench: %d rows, %d alternating rounds of %.1f s per mode, server %s:%u\n", kRows, kRounds,
                seconds, s.host.c_str(), s.port);
    Measure(4, 0.5, pooled);  // warm up pool and server
    Measure(4, 0.5, direct);
    const bool all = only != "pool" && only != "direct" && only != "kept";
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    auto best = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
    std::vector<std::string> goals;
    for (int threads : {1, 32}) {
      // The modes alternate, so that load from elsewhere on the machine
      // falls on all alike; the median and the best round are shown.
      std::vector<double> d, p, k, dc, pc, kc;
      long long errors = 0;
      for (int r = 0; r < kRounds; ++r) {
        if (all || only == "direct") {
          Result a = Measure(threads, seconds, direct);
          d.push_back(a.perSecond);
          dc.push_back(a.cpuMicrosPerCall);
          errors += a.errors;
        }
        if (all || only == "pool") {
          Result b = Measure(threads, seconds, pooled);
          p.push_back(b.perSecond);
          pc.push_back(b.cpuMicrosPerCall);
          errors += b.errors;
        }
        if (all || only == "kept") {
          Result c = Measure(threads, seconds, kept);
          k.push_back(c.perSecond);
          kc.push_back(c.cpuMicrosPerCall);
          errors += c.errors;
        }
      }
      if (!all) {
        // One mode alone: its figures, no comparison.
        const auto& v = only == "pool" ? p : only == "direct" ? d : k;
        const auto& c = only == "pool" ? pc : only == "direct" ? dc : kc;
        std::printf("threads %2d: %s %8.0f/s  best %8.0f/s  client CPU/call %.1f us  errors %lld\n", threads,
                    only.c_str(), median(v), best(v), median(c), errors);
        continue;
      }
      const double dm = median(d), pm = median(p), km = median(k);
      std::printf("threads %2d: direct %8.0f/s  pool %8.0f/s  pool/direct %.3f (pool costs %+5.1f%%)   "
                  "best: direct %8.0f/s  pool %8.0f/s  ratio %.3f   client CPU/call: direct %.1f us  pool %.1f us   "
                  "errors %lld\n",
                  threads, dm, pm, pm / dm, (1.0 - pm / dm) * 100.0, best(d), best(p), best(p) / best(d),
                  median(dc), median(pc), errors);
      std::printf("            direct, statement prepared once: %8.0f/s  pool/that %.3f  client CPU/call %.1f us\n",
                  km, pm / km, median(kc));
      char line[160];
      std::snprintf(line, sizeof line, "threads %2d: pool/direct %.3f  (goal >= 0.95: %s)", threads, pm / dm,
                    pm / dm >= 0.95 ? "ok" : "VERFEHLT");
      goals.emplace_back(line);
    }
    for (const auto& g : goals) std::printf("%s\n", g.c_str());
    std::printf("pool: %d connections opened at most\n", pool.PeakOpen());
    Exec(admin, "DROP DATABASE " + dbName);
    mysql_close(admin);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "db_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
