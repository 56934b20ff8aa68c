// Reading through the interface, the load side of bench/apiget/run: CLIENTS
// at once, each asking in turn for the open operations and for the
// resources of one operation after the other (operations FIRST .. FIRST +
// COUNT - 1).
//
//   apiget_bench http PORT TOKEN CLIENTS SECONDS FIRST COUNT
//       /api/geteinsaetze and /api/getressourcen?einsatznummer=N over HTTP
//       against a running vekweb, one keep-alive connection per client,
//       the token in "Authorization: Bearer"
//   apiget_bench http-inc PORT TOKEN CLIENTS SECONDS LASTID
//       incremental reads: /api/geteinsaetze?lastID=LASTID (the few
//       operations after it) over HTTP
//   apiget_bench anchor-inc DATABASE ROLE CLIENTS SECONDS LASTID
//       the same incremental statement (QueryEinsaetze with lastID) on
//       connections of the pool, without HTTP
//   apiget_bench version PORT TOKEN CLIENTS SECONDS
//       /api/getapiversion alone: the cost of the token check and the router
//   apiget_bench anchor DATABASE ROLE CLIENTS SECONDS FIRST COUNT
//       the same statements with the same values (QueryEinsaetze,
//       QueryRessourcen: the rows through RecordToJSON) on connections of
//       the pool, without HTTP
//
// Prints one line per kind: "<kind> requests/s R p99 Pms requests N errors E bytes B".
// The server of the anchor comes from VEK_DB_HOST, ... or var/testdb/conn.env.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "api/outboundqueries.h"
#include "core/db_helpers.h"
#include "core/db_pool.h"
#include "tests/support/dbserverenv.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

struct Tally {
  long long errors = 0, bytes = 0;
  std::vector<double> latencies;  // ms
};
using Tallies = std::map<std::string, Tally>;  // by kind

class Client {
 public:
  Client(unsigned short port, std::string token) : socket_(io_), auth_("Bearer " + std::move(token)) {
    socket_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  }
  // The body of a 200 answer; raises for another status.
  std::string Get(const std::string& target) {
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::authorization, auth_);
    http::write(socket_, req);
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    http::read(socket_, buffer_, parser);
    if (parser.get().result_int() != 200) throw std::runtime_error("status " + std::to_string(parser.get().result_int()));
    return std::move(parser.get().body());
  }

 private:
  boost::asio::io_context io_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::string auth_;
};

// One client's loop: step(i) answers the kind and the body length of the
// i-th request, or raises.
Tallies Loop(Clock::time_point end, const std::function<std::pair<std::string, std::size_t>(long long)>& step,
             const std::vector<std::string>& kinds) {
  Tallies t;
  for (long long i = 0; Clock::now() < end; ++i) {
    const auto start = Clock::now();
    const std::string& kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
    try {
      t[kind].bytes += static_cast<long long>(step(i).second);
    } catch (const std::exception&) {
      ++t[kind].errors;
    }
    t[kind].latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return t;
}

int Run(int clients, int seconds, const std::function<Tallies(int, Clock::time_point)>& client) {
  std::vector<Tallies> tallies(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::seconds(seconds);
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] { tallies[static_cast<std::size_t>(c)] = client(c, end); });
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  Tallies all;
  for (auto& per : tallies)
    for (auto& [kind, t] : per) {
      Tally& a = all[kind];
      a.errors += t.errors;
      a.bytes += t.bytes;
      a.latencies.insert(a.latencies.end(), t.latencies.begin(), t.latencies.end());
    }
  for (auto& [kind, a] : all) {
    std::sort(a.latencies.begin(), a.latencies.end());
    const double p99 = a.latencies.empty() ? 0 : a.latencies[a.latencies.size() * 99 / 100];
    std::printf("%s requests/s %.1f p99 %.3fms requests %zu errors %lld bytes %lld\n", kind.c_str(),
                static_cast<double>(a.latencies.size()) / elapsed, p99, a.latencies.size(), a.errors, a.bytes);
  }
  return 0;
}

const std::vector<std::string> kKinds = {"geteinsaetze", "getressourcen"};

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "http" && argc == 8) {
      const auto port = static_cast<unsigned short>(std::atoi(argv[2]));
      const std::string token = argv[3];
      const int clients = std::atoi(argv[4]), seconds = std::atoi(argv[5]);
      const long long first = std::atoll(argv[6]), count = std::atoll(argv[7]);
      return Run(clients, seconds, [&](int c, Clock::time_point end) {
        Client client(port, token);
        return Loop(end, [&](long long i) -> std::pair<std::string, std::size_t> {
          if (i % 2 == 0) return {kKinds[0], client.Get("/api/geteinsaetze").size()};
          const long long op = first + (c * 7 + i / 2) % count;
          return {kKinds[1], client.Get("/api/getressourcen?einsatznummer=" + std::to_string(op)).size()};
        }, kKinds);
      });
    }
    if (mode == "http-inc" && argc == 7) {
      const auto port = static_cast<unsigned short>(std::atoi(argv[2]));
      const std::string token = argv[3];
      const int clients = std::atoi(argv[4]), seconds = std::atoi(argv[5]);
      const std::string target = std::string("/api/geteinsaetze?lastID=") + argv[6];
      return Run(clients, seconds, [&](int, Clock::time_point end) {
        Client client(port, token);
        return Loop(end, [&](long long) -> std::pair<std::string, std::size_t> {
          return {"incremental", client.Get(target).size()};
        }, {"incremental"});
      });
    }
    if (mode == "anchor-inc" && argc == 7) {
      const std::string role = argv[3];
      const int clients = std::atoi(argv[4]), seconds = std::atoi(argv[5]);
      const long long lastID = std::atoll(argv[6]);
      vek::DbLibraryInit();
      vek::DbSettings settings = vektest::DbServerFromEnv();
      settings.database = argv[2];
      vek::RegisterConnectionDef(settings);
      return Run(clients, seconds, [&](int, Clock::time_point end) {
        return Loop(end, [&](long long) -> std::pair<std::string, std::size_t> {
          auto con = vek::NewConnection();
          return {"incremental", vek::QueryEinsaetze(*con, false, 0, role, lastID).size()};
        }, {"incremental"});
      });
    }
    if (mode == "version" && argc == 6) {
      const auto port = static_cast<unsigned short>(std::atoi(argv[2]));
      const std::string token = argv[3];
      const int clients = std::atoi(argv[4]), seconds = std::atoi(argv[5]);
      return Run(clients, seconds, [&](int, Clock::time_point end) {
        Client client(port, token);
        return Loop(end, [&](long long) -> std::pair<std::string, std::size_t> {
          return {"getapiversion", client.Get("/api/getapiversion").size()};
        }, {"getapiversion"});
      });
    }
    if (mode == "anchor" && argc == 8) {
      const std::string role = argv[3];
      const int clients = std::atoi(argv[4]), seconds = std::atoi(argv[5]);
      const long long first = std::atoll(argv[6]), count = std::atoll(argv[7]);
      vek::DbLibraryInit();
      vek::DbSettings settings = vektest::DbServerFromEnv();
      settings.database = argv[2];
      vek::RegisterConnectionDef(settings);
      return Run(clients, seconds, [&](int c, Clock::time_point end) {
        return Loop(end, [&](long long i) -> std::pair<std::string, std::size_t> {
          auto con = vek::NewConnection();
          if (i % 2 == 0) return {kKinds[0], vek::QueryEinsaetze(*con, false, 0, role, 0).size()};
          const long long op = first + (c * 7 + i / 2) % count;
          return {kKinds[1], vek::QueryRessourcen(*con, op, 0, role, 0).size()};
        }, kKinds);
      });
    }
    std::fprintf(stderr,
                 "apiget_bench http PORT TOKEN CLIENTS SECONDS FIRST COUNT | http-inc PORT TOKEN CLIENTS SECONDS"
                 " LASTID | anchor-inc DATABASE ROLE CLIENTS SECONDS LASTID | version PORT TOKEN CLIENTS SECONDS"
                 " | anchor DATABASE ROLE CLIENTS SECONDS FIRST COUNT\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "apiget_bench: %s\n", e.what());
    return 1;
  }
}
