// Dispatch and status changes, the load side of bench/dispatch/run: users
// at once, each cycling its own unit ("Bench <i>", operation first + i)
// through the dispatch and the statuses 3, 4, 7, 8, 1, 2.
//
//   dispatch_bench http PORT USERS SECONDS FIRST
//       over HTTP against a running vekweb: each user logs in
//       (einsatzleiter / vek / ELW 1) and keeps one connection
//   dispatch_bench anchor DATABASE USERS SECONDS FIRST FOLDER
//       the same cycle as the routines EMZuTeilen and SetStatus, their SQL
//       run directly through the pool (no HTTP); FOLDER holds vekweb.ini
//
// Prints one line: "dispatches/s D status/s S p99 Pms requests R errors E".
// The server of the anchor comes from VEK_DB_HOST, ... or var/testdb/conn.env.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/db_pool.h"
#include "core/webcontext.h"
#include "operations/einsatzmittel.h"
#include "tests/support/dbserverenv.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Indexed by the step number of Cycle: step 0 sends '3', step 2 sends '7', step 5 sends '2'. Its
// length has to match the six status steps counted there.
constexpr const char* kStatuses = "347812";

// One per user thread, filled without a lock and summed after the join. Each step adds one
// latency, failed ones included, so the size of latencies is also the number of requests.
struct Tally {
  long long dispatches = 0, statuses = 0, errors = 0;
  std::vector<double> latencies;  // ms
};

// One user's keep-alive connection to the service.
class Client {
 public:
  explicit Client(unsigned short port) : socket_(io_) {
    socket_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  }
  // Sends one form and waits for its answer, so a client never has two requests under way. buffer_
  // outlives the call because a read may take in bytes beyond the current message.
  std::string Post(const std::string& body) {
    http::request<http::string_body> req{http::verb::post, "/service.html", 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/x-www-form-urlencoded");
    if (!cookie_.empty()) req.set(http::field::cookie, cookie_);
    req.body() = body;
    // Derives Content-Length from the body, so it has to follow the assignment of the body.
    req.prepare_payload();
    http::write(socket_, req);
    http::response<http::string_body> res;
    http::read(socket_, buffer_, res);
    // Keeps only the name=value part: "a=b; Path=/" becomes "a=b", and without a semicolon the
    // whole value stays. Once filled, the cookie is not replaced; while it is empty, the next
    // answer is tried.
    if (cookie_.empty()) {
      const std::string set(res[http::field::set_cookie]);
      cookie_ = set.substr(0, set.find(';'));
    }
    return res.body();
  }
  bool LoggedIn() const { return cookie_.rfind("VEKweb Session=", 0) == 0; }

 private:
  boost::asio::io_context io_;
  // Built from io_, which therefore has to be declared before it.
  tcp::socket socket_;
  beast::flat_buffer buffer_;
  std::string cookie_;
};

// Percent-encodes every byte that isn't alphanumeric: "Bench 5" becomes "Bench%205". The bytes are
// taken as unsigned, since a negative char would break both isalnum and the index into hex.
std::string Encode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c)) out += static_cast<char>(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Runs step(-1) for the dispatch, then step(0) to step(5) for the statuses. The clock is checked
// only between cycles, so a started cycle runs to its end, past the deadline if need be, and
// statuses stay at six times dispatches.
template <typename Step>
Tally Cycle(Clock::time_point end, Step step) {
  Tally t;
  while (Clock::now() < end) {
    for (int i = -1; i < 6; ++i) {
      const auto start = Clock::now();
      const bool ok = step(i);
      t.latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      if (!ok) ++t.errors;
      if (i < 0) ++t.dispatches;
      else ++t.statuses;
    }
  }
  return t;
}

// The vector has its full size before the threads start, so each writes its own element without a
// lock; the elements are read only after the join.
int Run(int users, int seconds, const std::function<Tally(int, Clock::time_point)>& user) {
  std::vector<Tally> tallies(static_cast<std::size_t>(users));
  std::vector<std::thread> threads;
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::seconds(seconds);
  for (int u = 0; u < users; ++u)
    threads.emplace_back([&, u] { tallies[static_cast<std::size_t>(u)] = user(u, end); });
  for (auto& t : threads) t.join();
  // Taken after the join, so the rates also count the time for logins and for cycles finishing
  // after the deadline.
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
  Tally all;
  for (auto& t : tallies) {
    all.dispatches += t.dispatches;
    all.statuses += t.statuses;
    all.errors += t.errors;
    all.latencies.insert(all.latencies.end(), t.latencies.begin(), t.latencies.end());
  }
  std::sort(all.latencies.begin(), all.latencies.end());
  // With 200 latencies this is index 198, with one it is index 0; the index stays below the size.
  const double p99 = all.latencies.empty() ? 0 : all.latencies[all.latencies.size() * 99 / 100];
  std::printf("dispatches/s %.1f status/s %.1f p99 %.3fms requests %zu errors %lld\n", all.dispatches / elapsed,
              all.statuses / elapsed, p99, all.latencies.size(), all.errors);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "http" && argc == 6) {
      const auto port = static_cast<unsigned short>(std::atoi(argv[2]));
      const int users = std::atoi(argv[3]), seconds = std::atoi(argv[4]), first = std::atoi(argv[5]);
      // The references captured here stay valid because Run joins its threads before it returns.
      return Run(users, seconds, [&](int u, Clock::time_point end) {
        Client c(port);
        c.Post("action=anmelden&benutzer=einsatzleiter&passwort=vek&funktion=ELW+1");
        if (!c.LoggedIn()) throw std::runtime_error("login failed");
        const std::string unit = Encode("Bench " + std::to_string(u));
        // Each user has its own operation: with FIRST 100, user 3 works on 103.
        const std::string op = std::to_string(first + u);
        return Cycle(end, [&](int i) {
          // The two actions are compared with differently cased answers, "ok" here and "OK" for
          // the status; any other body counts as an error.
          if (i < 0) return c.Post("action=emdispo&einsatznummer=" + op + "&rufname=" + unit) == "ok";
          return c.Post("action=setstatus&rufname=" + unit + "&status=" + kStatuses[i]) == "OK";
        });
      });
    }
    if (mode == "anchor" && argc == 7) {
      const int users = std::atoi(argv[3]), seconds = std::atoi(argv[4]), first = std::atoi(argv[5]);
      // Connection settings and web context are set once, before Run starts the threads; the
      // routines called below get neither as an argument.
      vek::DbLibraryInit();
      vek::DbSettings settings = vektest::DbServerFromEnv();
      settings.database = argv[2];
      vek::RegisterConnectionDef(settings);
      vek::WebContext context;
      context.programFolder = argv[6];
      vek::SetWebContext(context);
      return Run(users, seconds, [&](int u, Clock::time_point end) {
        const std::string unit = "Bench " + std::to_string(u);
        const std::string op = std::to_string(first + u);
        return Cycle(end, [&](int i) {
          if (i < 0) return vek::EMZuTeilen(unit, op, "einsatzleiter", false) == "ok";
          // The step counts as done once SetStatus returns, so the errors printed in this mode
          // come from dispatches.
          vek::SetStatus(unit, std::string(1, kStatuses[i]), "einsatzleiter");
          return true;
        });
      });
    }
    std::fprintf(stderr,
                 "dispatch_bench http PORT USERS SECONDS FIRST | anchor DATABASE USERS SECONDS FIRST FOLDER\n");
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dispatch_bench: %s\n", e.what());
    return 1;
  }
}
