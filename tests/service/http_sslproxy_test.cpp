// The TLS front program: a stand-in ssl-proxy.exe (a shell script that
// records its arguments) is started with the fixed argument list, started
// again once after it ended by itself, ended at the stop and not started
// again after it.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "service_fixture.h"
#include "support/testdatabase.h"

namespace {

using namespace servicetest;

// Run 1 ends by itself after a moment; later runs wait until they are ended.
// A run is counted only once its arguments are written whole, and the count
// is replaced at once, so that a reader never sees a run without them.
constexpr char kStandIn[] = R"(#!/bin/bash
dir=$(dirname "$0")
exec >>"$dir/proxy.out" 2>&1
n=$(( $(cat "$dir/proxy.count" 2>/dev/null || echo 0) + 1 ))
{ echo "run $n pid $$"; echo "$0"; printf '%s\n' "$@"; echo "end"; } >> "$dir/proxy.args"
echo "$n" > "$dir/proxy.count.new" && mv "$dir/proxy.count.new" "$dir/proxy.count"
if [ "$n" -eq 1 ]; then sleep 0.3; exit 3; fi
exec sleep 600
)";

int Runs(const RunFolder& run) {
  const std::string n = vektest::ReadFile(run.path() / "proxy.count");
  return n.empty() ? 0 : std::stoi(n);
}

// The arguments of one run, one per line, the program first; none while
// the run's block is not written to its end.
std::vector<std::string> RunArgs(const RunFolder& run, int n) {
  std::ifstream in(run.path() / "proxy.args");
  std::vector<std::string> out;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("run " + std::to_string(n) + " pid ", 0) == 0) {
      inside = true;
      continue;
    }
    if (inside && line == "end") return out;
    if (inside) out.push_back(line);
  }
  return {};  // not there, or not written whole yet
}

int RunPid(const RunFolder& run, int n) {
  std::ifstream in(run.path() / "proxy.args");
  std::string line;
  const std::string prefix = "run " + std::to_string(n) + " pid ";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stoi(line.substr(prefix.size()));
  return -1;
}

bool Alive(int pid) { return pid > 0 && kill(pid, 0) == 0; }

TEST(SslProxy, StartedWithItsArgumentsRestartedAndEndedAtStop) {
  ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  vektest::TestDatabase db;
  RunFolder run;
  db.WriteIni(run.path());
  const fs::path program = run.Write("ssl-proxy.exe", kStandIn);
  fs::permissions(program, fs::perms::owner_all);
  const std::uint16_t publicPort = FreePortPair();
  const std::uint16_t innerPort = publicPort - 1;
  run.Set("HTTP-Server", "Port", std::to_string(publicPort));
  run.Set("HTTP-Server", "SSL-Proxy", "1");
  run.Set("HTTP-Server", "SSL", "1");  // with the front program only that one is used
  run.Set("HTTP-Server", "Domain", "vek.example");

  Vekweb vekweb(run);
  ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
  const std::string from = "0.0.0.0:" + std::to_string(publicPort);
  const std::string to = "127.0.0.1:" + std::to_string(innerPort);
  std::string log = run.Log();
  EXPECT_EQ(
      LinesWith(log, "| Hinweis   | Starte SSL-Proxy: " + program.string() +
                         "   -from ssl-proxy -from " + from + " -to " + to + " -domain=vek.example")
          .size(),
      1u)
      << log;
  EXPECT_EQ(LinesWith(log, "| Hinweis   | HTTP-Server an Port " + std::to_string(innerPort) +
                               " gestartet.")
                .size(),
            1u);
  EXPECT_EQ(LinesWith(log, "SSL Verschlüsselung ist nicht aktiv").size(), 0u);

  // Behind the front the server itself speaks plain HTTP on the port below.
  EXPECT_EQ(Get(innerPort, "/css/vekweb.css").status, 200);
  // The published address: https (SSL is on) with the inner port.
  EXPECT_TRUE(IsUrlOfIpv4(db.Scalar("SELECT WERT FROM OPTIONEN WHERE NAME='VEKURL'"), "https://",
                          innerPort));

  // Run 1 ends by itself: one line, then a new process with the same arguments.
  ASSERT_TRUE(WaitUntil([&] { return Runs(run) >= 2; }, 10s)) << run.Log();
  const std::vector<std::string> expected{
      program.string(), "-from", "ssl-proxy", "-from", from, "-to", to, "-domain=vek.example"};
  EXPECT_EQ(RunArgs(run, 1), expected);
  EXPECT_EQ(RunArgs(run, 2), expected);
  ASSERT_TRUE(WaitUntil([&] { return Alive(RunPid(run, 2)); }, 5s));
  std::this_thread::sleep_for(1500ms);  // more than the pause before a restart
  EXPECT_EQ(Runs(run), 2);
  EXPECT_EQ(LinesWith(run.Log(), "| Warnung   | SSL-Proxy beendet.").size(), 1u) << run.Log();

  // Stop: the front program is ended and not started again.
  const int secondPid = RunPid(run, 2);
  EXPECT_EQ(vekweb.Stop(), 0);
  log = run.Log();
  const auto ending = log.find("| Hinweis   | SSL-Proxy beenden.");
  const auto ended = log.find("| Hinweis   | VEKweb beendet.");
  ASSERT_NE(ending, std::string::npos) << log;
  EXPECT_LT(log.find("| Hinweis   | VEKweb wird heruntergefahren."), ending);
  EXPECT_LT(ending, ended);
  EXPECT_TRUE(WaitUntil([&] { return !Alive(secondPid); }, 5s));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Runs(run), 2);
}

}  // namespace
