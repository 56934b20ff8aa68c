// The bare-query side of the page benchmark: one SELECT run through the pool
// from many threads for a while, each run on a connection of its own taken
// from the pool and given back, every field of every row read as text (what
// a {sql} block of a page does before it writes its rows).
//
//   page_bench DATABASE "SELECT ..." [seconds, default 10] [threads, default 32]
//
// The server comes from VEK_DB_HOST, VEK_DB_PORT, VEK_DB_USER,
// VEK_DB_PASSWORD or var/testdb/conn.env. Prints one line:
//   queries/s <n> rows <rows per query> errors <n>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "core/db.h"
#include "tests/support/dbserverenv.h"

namespace {

vek::DbSettings ServerSettings(const std::string& database) {
  vek::DbSettings s = vektest::DbServerFromEnv();
  s.database = database;
  return s;
}

// One run of the statement; the number of rows, -1 on failure.
long RunOnce(vek::DbPool& pool, const std::string& sql, std::size_t& bytes) {
  try {
    auto con = pool.Acquire();
    vek::Query q(*con);
    q.SetSQL(sql);
    q.Open();
    long rows = 0;
    for (; !q.Eof(); q.Next()) {
      for (int f = 0; f < q.FieldCount(); ++f) bytes += q.Field(f).AsString().size();
      ++rows;
    }
    return rows;
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: page_bench DATABASE \"SELECT ...\" [seconds] [threads]\n");
    return 2;
  }
  const std::string database = argv[1];
  const std::string sql = argv[2];
  const double seconds = argc > 3 ? std::atof(argv[3]) : 10.0;
  const int threads = argc > 4 ? std::atoi(argv[4]) : 32;
  vek::DbLibraryInit();
  try {
    vek::DbPool pool(ServerSettings(database));
    std::size_t sink = 0;
    const long rowsPerQuery = RunOnce(pool, sql, sink);
    if (rowsPerQuery < 0) {
      std::fprintf(stderr, "page_bench: the statement fails\n");
      return 1;
    }
    std::atomic<bool> stop{false};
    std::atomic<long long> total{0}, errors{0};
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        long long n = 0, bad = 0;
        std::size_t bytes = 0;
        while (!stop.load(std::memory_order_relaxed)) {
          if (RunOnce(pool, sql, bytes) != rowsPerQuery) ++bad;
          ++n;
        }
        total += n;
        errors += bad;
      });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& w : workers) w.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("queries/s %.0f rows %ld errors %lld\n", static_cast<double>(total.load()) / elapsed,
                rowsPerQuery, errors.load());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "page_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
