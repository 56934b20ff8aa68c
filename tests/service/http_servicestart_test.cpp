// The vekweb program started and stopped as a real process on a run folder:
// the defaults of an empty vekweb.ini, "localhost" written back, the start
// failures, the stop on SIGTERM and SIGINT, the options written at start,
// the regional-format check and the readiness notification.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <poll.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/telegramkey.h"
#include "service_fixture.h"
#include "support/testdatabase.h"
#include "support/skip.h"

namespace {

using namespace servicetest;

// Runs the vekweb program as a child process on a run folder and judges it from outside, by exit
// code, log lines, the rewritten ini, database rows, HTTP answers and socket datagrams. Settings,
// files and environment variables go in before the Vekweb object is constructed; after that a test
// waits for the start or the exit, reads the log and checks. CentralServer plays the other end of
// the telegram link as a second child process whose printed lines show what reached it.
// KeptConnection and OpenFileLimits look at the running process through a raw socket and /proc.
bool CanBind(const char* ip, std::uint16_t port) {
  try {
    // The acceptor's constructor opens, binds and listens, and throws if one of these fails. Both
    // objects are gone when the function returns, so a port that could be bound is free again for
    // the process under test.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address(ip), port});
    return true;
  } catch (...) {
    return false;
  }
}

// The stand-in central server as a child process.
class CentralServer {
 public:
  // The port is read back from the child's output and not taken from the argument, so port() is
  // also right for the default 0.
  explicit CentralServer(std::uint16_t port = 0)
      : proc_(StandInBinary(), {"--port", std::to_string(port), "--max-seconds", "120"}) {
    // Blocks until the child reports that it listens, so a vekweb started afterwards finds the
    // port open. "LISTEN\t" has 7 characters: from "LISTEN\t2200" the call substr(7) leaves
    // "2200".
    auto l =
        proc_.WaitForLine([](const std::string& s) { return s.rfind("LISTEN\t", 0) == 0; }, 10s);
    if (!l) throw std::runtime_error("stand-in did not start");
    port_ = static_cast<std::uint16_t>(std::stoi(l->substr(7)));
  }
  std::uint16_t port() const { return port_; }
  // Matches the part anywhere in a line and returns false when the time runs out, so callers wrap
  // it in an expectation.
  bool WaitFor(const std::string& part, std::chrono::milliseconds timeout = 10s) {
    return proc_
        .WaitForLine([&](const std::string& s) { return s.find(part) != std::string::npos; },
                     timeout)
        .has_value();
  }
  // Counts the lines there are at this moment without waiting. A caller that expects a new line
  // compares with an earlier count and polls.
  std::size_t Count(const std::string& part) const {
    std::size_t n = 0;
    for (const auto& l : proc_.Lines())
      if (l.find(part) != std::string::npos) ++n;
    return n;
  }

 private:
  vektest::PeerProcess proc_;
  std::uint16_t port_ = 0;
};

// LC_ALL is set before the test body runs, so the processes started there see a German regional
// format. With the locale "C" the start logs an additional error, as RegionalFormatCheck shows.
class ServiceStart : public ::testing::Test {
 protected:
  ScopedEnv locale_{"LC_ALL", "de_DE.UTF-8"};
};

TEST_F(ServiceStart, EmptyIniGivesTheDefaults) {
  // The defaults name fixed ports, so this test cannot move to free ones as the others do with
  // port 0. A bind that fails for lack of rights, as can happen for 443, also ends in the skip.
  if (!CanBind("0.0.0.0", 443) || !CanBind("127.0.0.1", 2200))
    VEK_SKIP("port 443 or 2200 is taken on this machine");
  CentralServer central(2200);
  RunFolder run(false);
  run.WriteIni("");
  // The file gets content first, so that finding it empty later proves that the start cleared it.
  run.Write("files.dat", "alte Einträge");

  Vekweb vekweb(run);
  ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
  const std::string log = run.Log();

  EXPECT_EQ(LinesWith(log, "| Hinweis   | VEKweb 2.8.8.2 wird gestartet, bitte warten...").size(),
            1u);
  EXPECT_EQ(LinesWith(log,
                      "| Hinweis   | Verbindungsdaten DB: DriverID=MySQL, Protocol=TCPIP, "
                      "Database=VEKdb, Server=127.0.0.1, User_Name=root")
                .size(),
            1u)
      << log;
  // The connection data are logged at start, but the password must not be among them.
  EXPECT_EQ(LinesWith(log, "Password").size(), 0u);
  EXPECT_EQ(
      LinesWith(log, "| Hinweis   | Mit Datenbank verbunden und Connection-Pool gestartet.").size(),
      1u);
  // Interface off: the option is reset (the statement fails without a database and is logged).
  EXPECT_EQ(LinesWith(log, "UPDATE optionen SET Wert='0' WHERE NAME='WEB_API_AKTIV'").size(), 1u);
  EXPECT_EQ(LinesWith(log, "API ist aktiv").size(), 0u);
  EXPECT_EQ(LinesWith(log,
                      "| Warnung   | Achtung: SSL Verschlüsselung ist nicht aktiv. Es ist "
                      "dringend empfohlen, diese zu aktivieren.")
                .size(),
            1u);
  EXPECT_EQ(LinesWith(log, "| Warnung   | " + std::string(vek::kDefaultTelegramKeyWarning)).size(), 1u);
  EXPECT_EQ(LinesWith(log, "Achtung: Die Prüfung auf IP-Adressen").size(), 0u);
  EXPECT_EQ(LinesWith(log, "| Hinweis   | HTTP-Server an Port 443 gestartet.").size(), 1u);
  EXPECT_EQ(LinesWith(log, "| Hinweis   | VEKweb gestartet.").size(), 1u);
  EXPECT_EQ(LinesWith(log, "konnte nicht gestartet werden").size(), 0u);

  // The telegram link goes to 127.0.0.1:2200; the server speaks plain HTTP on 443.
  EXPECT_TRUE(central.WaitFor("CONNECT\t"));
  Answer a = Get(443, "/");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.header("x-frame-options"), "deny");
  EXPECT_EQ(a.header("server"), "Server");

  // The file-link index starts empty, old logs go to Logs/.
  EXPECT_EQ(vektest::ReadFile(run.path() / "files.dat"), "");
  EXPECT_TRUE(fs::is_directory(run.path() / "Logs"));
  // Stop returns the exit code of the process; 0 stands for an orderly end.
  EXPECT_EQ(vekweb.Stop(), 0);
}

TEST_F(ServiceStart, LocalhostIsWrittenBackAs127001) {
  CentralServer central;
  vektest::TestDatabase db;
  struct Case {
    std::string host;
    std::string expected;
  };
  for (const Case& c :
       {Case{"LocalHost", "127.0.0.1"}, Case{"localhost.example", "localhost.example"}}) {
    SCOPED_TRACE(c.host);
    RunFolder run;
    db.WriteIni(run.path());
    run.Set("Database", "Hostname", "localhost");
    run.Set("VEK-Server", "Host", c.host);
    run.Set("VEK-Server", "Port", std::to_string(central.port()));
    run.Set("HTTP-Server", "Port", "0");
    const std::size_t connectsBefore = central.Count("CONNECT\t");

    Vekweb vekweb(run);
    ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
    EXPECT_EQ(run.Get("VEK-Server", "Host"), c.expected);
    EXPECT_EQ(run.Get("Database", "Hostname"), "127.0.0.1");
    // Other lines of the file stay as they were.
    EXPECT_NE(vektest::ReadFile(run.ini()).find("; Telegramm-Schlüssel"), std::string::npos);
    // No key of its own: the built-in one, with the warning once.
    EXPECT_EQ(LinesWith(run.Log(), std::string(vek::kDefaultTelegramKeyWarning)).size(), 1u);
    if (c.expected == "127.0.0.1") {
      EXPECT_TRUE(WaitUntil([&] { return central.Count("CONNECT\t") > connectsBefore; }, 10s));
    }
    // The database was reached through the rewritten host.
    EXPECT_EQ(LinesWith(run.Log(), "Can't connect").size(), 0u) << run.Log();
    EXPECT_EQ(vekweb.Stop(), 0);
  }
}

TEST_F(ServiceStart, FailedStartsLogWhyAndExitWithOne) {
  vektest::TestDatabase db;
  // Only the first case points its run at this database through db.WriteIni, so the bad colour
  // value cannot be the cause in the others.
  db.Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('STATUS3FARBE', 'rot')");
  boost::asio::io_context io;
  // Port 0 lets the system pick a free port. The acceptor lives to the end of the test and keeps
  // it occupied, so the "port in use" case has a real conflict.
  boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("0.0.0.0"), 0});
  const std::string takenPort = std::to_string(taken.local_endpoint().port());

  struct Case {
    std::string name;
    std::function<void(const RunFolder&)> setup;
    std::string line;  // expected log line part
  };
  // Each setup changes what makes its start fail. For "port in use" the expected text stops at the
  // opening bracket, which leaves the wording of the reason open; the other bracketed reasons are
  // checked at least in part.
  const std::vector<Case> cases = {
      {"colour option not a number", [&](const RunFolder& run) { db.WriteIni(run.path()); },
       "| EMERGENCY | VEKweb konnte nicht gestartet werden! ('rot' ist kein gültiger Integerwert)"},
      {"port in use", [&](const RunFolder& run) { run.Set("HTTP-Server", "Port", takenPort); },
       "| EMERGENCY | VEKweb konnte nicht gestartet werden! ("},
      {"port out of range", [&](const RunFolder& run) { run.Set("HTTP-Server", "Port", "70000"); },
       "| EMERGENCY | VEKweb konnte nicht gestartet werden! (Ungültiger Port 70000"},
      {"WebSocket send queue of nothing",
       [&](const RunFolder& run) { run.Set("HTTP-Server", "WebSocketSendepuffer", "0"); },
       "| EMERGENCY | VEKweb konnte nicht gestartet werden! (Ungültiger WebSocketSendepuffer 0 KiB"},
      {"HTTP connections of nothing",
       [&](const RunFolder& run) { run.Set("HTTP-Server", "HTTPVerbindungen", "0"); },
       "| EMERGENCY | VEKweb konnte nicht gestartet werden! (Ungültiger Wert für HTTPVerbindungen 0 "
       "(HTTP-Server))"},
      {"WebSocket connections beyond the range",
       [&](const RunFolder& run) { run.Set("HTTP-Server", "WebSocketVerbindungen", "1000001"); },
       "| EMERGENCY | VEKweb konnte nicht gestartet werden! (Ungültiger Wert für "
       "WebSocketVerbindungen 1000001 (HTTP-Server))"},
      {"own TLS without certificate",
       [&](const RunFolder& run) {
         run.Set("HTTP-Server", "Port", "0");
         run.Set("HTTP-Server", "SSL", "1");
       },
       "| EMERGENCY | VEKweb konnte nicht gestartet werden! (Zertifikat "},
      {"front program missing",
       [&](const RunFolder& run) {
         run.Set("HTTP-Server", "Port", "0");
         run.Set("HTTP-Server", "SSL-Proxy", "1");
       },
       "| FEHLER    | ssl-proxy.exe nicht gefunden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder run;
    // Set before the case's own setup, which may replace it: the port cases overwrite the 0 with
    // the occupied port or with 70000.
    run.Set("HTTP-Server", "Port", "0");
    c.setup(run);
    Vekweb vekweb(run);
    // No signal is sent here; the process has to end by itself and report 1.
    EXPECT_EQ(vekweb.Wait(), 1);
    const std::string log = run.Log();
    EXPECT_EQ(LinesWith(log, c.line).size(), 1u) << log;
    // The full stop matters: the failure line contains "gestartet werden!" and so does not match
    // this text.
    EXPECT_EQ(LinesWith(log, "VEKweb gestartet.").size(), 0u);
    // The failure has to come before the server announces its port, also when only the front
    // program is missing.
    EXPECT_EQ(LinesWith(log, "HTTP-Server an Port").size(), 0u);
  }
}

// The open-file limit of the process (soft, hard) as /proc shows it.
std::pair<std::uint64_t, std::uint64_t> OpenFileLimits(int pid) {
  // /proc/<pid>/limits shows the limits of the started process, which may differ from those of the
  // test itself.
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(in, line);) {
    // The row has the form "Max open files  1024  524288  files". After the title is cut off, the
    // stream extraction skips the padding and yields the soft value, then the hard one.
    if (line.rfind("Max open files", 0) != 0) continue;
    std::istringstream fields(line.substr(std::strlen("Max open files")));
    std::string soft, hard;
    fields >> soft >> hard;
    // "unlimited" becomes the largest 64-bit number, so it passes a "greater or equal" check
    // without a special case.
    auto number = [](const std::string& t) {
      return t == "unlimited" ? UINT64_MAX : std::stoull(t);
    };
    return {number(soft), number(hard)};
  }
  // Reached when the file cannot be read or has no such row; the caller takes a hard limit of 0 as
  // a failure.
  return {0, 0};
}

// A raw kept-alive HTTP connection: sends a GET, reads the whole answer
// (by its length) and waits; Closed tells whether the server ended it.
class KeptConnection {
 public:
  explicit KeptConnection(std::uint16_t port) : socket_(io_) {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }
  int Get(std::string_view target) {
    // HTTP/1.1 keeps a connection open unless a side says otherwise, so no Connection header is
    // needed for it to stay idle afterwards.
    const std::string raw = "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    boost::asio::write(socket_, boost::asio::buffer(raw));
    // The parser stops at the end of one answer. Bytes read beyond it stay in buffer_, which is a
    // member so that a further Get on the same connection would find them.
    boost::beast::http::response_parser<boost::beast::http::string_body> parser;
    boost::beast::http::read(socket_, buffer_, parser);
    return static_cast<int>(parser.get().result_int());
  }
  // A closed connection becomes readable too: poll wakes up and recv then returns 0 for an orderly
  // end or -1 for a reset. If a byte arrives instead, the connection counts as open and that byte
  // is consumed.
  bool ClosedWithin(std::chrono::milliseconds timeout) {
    pollfd p{socket_.native_handle(), POLLIN, 0};
    // A timeout gives 0 and means that the server has not closed the connection in that time.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char byte;
    return ::recv(socket_.native_handle(), &byte, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  // Declared before socket_ because the socket is built on it and must be destroyed first.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

TEST_F(ServiceStart, TheConnectionCapsComeFromTheSettingsAndTheOpenFilesFollowThem) {
  RunFolder run;
  run.Set("HTTP-Server", "Port", "0");
  run.Set("HTTP-Server", "HTTPVerbindungen", "2");
  run.Set("HTTP-Server", "WebSocketVerbindungen", "30000");
  // Written below html/, requested without that part: html/css/kappe.css is served as
  // /css/kappe.css.
  run.Write("html/css/kappe.css", "body { margin: 0; }");
  Vekweb vekweb(run);
  ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();

  // Two idle kept-alive connections fill the cap of 2: a third pushes out
  // the one idle for longer.
  KeptConnection first(vekweb.port());
  EXPECT_EQ(first.Get("/css/kappe.css"), 200);
  // The pauses give the connections clearly different idle times; without them it would not be
  // certain which one counts as idle for longer.
  std::this_thread::sleep_for(100ms);
  KeptConnection second(vekweb.port());
  EXPECT_EQ(second.Get("/css/kappe.css"), 200);
  std::this_thread::sleep_for(100ms);
  KeptConnection third(vekweb.port());
  EXPECT_EQ(third.Get("/css/kappe.css"), 200);
  EXPECT_TRUE(first.ClosedWithin(5s));
  // Here the timeout is the good result: the younger connection is still open after 200 ms, so
  // only one had to go.
  EXPECT_FALSE(second.ClosedWithin(200ms));

  // Descriptors for both caps and the rest: raised as far as the hard
  // limit allows, and said when that is not enough.
  const std::uint64_t needed = 2 + 30000 + 1024;
  const auto [soft, hard] = OpenFileLimits(vekweb.pid());
  ASSERT_GT(hard, 0u);
  const bool warned =
      !LinesWith(run.Log(), "Achtung: Die Grenze offener Dateien (").empty();
  // The sum is 31026. With a hard limit of 524288 the soft limit must be at least 31026 and no
  // warning may appear; with a hard limit of 4096 the soft limit must be 4096 and the warning must
  // be logged.
  if (hard >= needed) {
    EXPECT_GE(soft, needed);
    EXPECT_FALSE(warned) << run.Log();
  } else {
    EXPECT_EQ(soft, hard);
    EXPECT_TRUE(warned) << run.Log();
  }
  EXPECT_EQ(vekweb.Stop(), 0);
}

TEST_F(ServiceStart, StopSignalsRunTheStopSequence) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    RunFolder run;
    run.Set("HTTP-Server", "Port", "0");
    Vekweb vekweb(run);
    ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
    // Kept in a variable because the port is needed again after the process has ended.
    const std::uint16_t port = vekweb.port();
    // Shows that the server answered before the signal, so the failing request at the end can be
    // put down to the stop.
    ASSERT_EQ(Get(port, "/css/vekweb.css").status, 200);

    EXPECT_EQ(vekweb.Stop(signal), 0);
    const std::string log = run.Log();
    const auto down = log.find("| Hinweis   | VEKweb wird heruntergefahren.");
    const auto ended = log.find("| Hinweis   | VEKweb beendet.");
    ASSERT_NE(down, std::string::npos) << log;
    ASSERT_NE(ended, std::string::npos) << log;
    EXPECT_LT(down, ended);
    // No front program was configured, so the stop must not mention ending one.
    EXPECT_EQ(LinesWith(log, "SSL-Proxy").size(), 0u);
    EXPECT_THROW(Get(port, "/"), std::exception);
  }
}

TEST_F(ServiceStart, OptionsWrittenAtStart) {
  vektest::TestDatabase db;
  // Both options start with values the first run must change, so the checks below prove a write
  // and not a leftover.
  db.Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('WEB_API_AKTIV', '1')");
  db.Exec("INSERT INTO OPTIONEN (NAME, WERT, VISIBLE) VALUES ('VEKURL', 'http://alt:1', 1)");
  {
    RunFolder run;
    db.WriteIni(run.path());
    run.Set("HTTP-Server", "Port", "0");
    Vekweb vekweb(run);
    ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
    EXPECT_EQ(db.Scalar("SELECT WERT FROM OPTIONEN WHERE NAME='WEB_API_AKTIV'"), "0");
    const auto rows = db.Rows("SELECT WERT, VISIBLE FROM OPTIONEN WHERE NAME='VEKURL'");
    // Still one row: the start changes the existing option and does not add a second one.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(IsUrlOfIpv4(rows[0][0], "http://", vekweb.port())) << rows[0][0];
    // The published address is meant for other machines, so a loopback address would be of no use
    // there.
    EXPECT_EQ(rows[0][0].find("127."), std::string::npos);
    EXPECT_EQ(rows[0][1], "0");
    EXPECT_EQ(vekweb.Stop(), 0);
  }
  {
    // Interface on, IP check off.
    RunFolder run;
    // Uses the same database as the run before, which left WEB_API_AKTIV at 0. The order of the
    // two blocks therefore matters: the 1 found at the end can only come from this run.
    db.WriteIni(run.path());
    run.Set("HTTP-Server", "Port", "0");
    run.Set("API", "Aktiv", "1");
    run.Set("Session", "CheckIP", "0");
    Vekweb vekweb(run);
    ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
    const std::string log = run.Log();
    EXPECT_EQ(LinesWith(log, "| Info      | API ist aktiv").size(), 1u) << log;
    EXPECT_EQ(LinesWith(log, "[Konfig] REinsatz: 1").size(), 1u) << log;  // the interface's start ran
    EXPECT_EQ(LinesWith(log, "initAPI noch nicht verfügbar.").size(), 0u);
    EXPECT_EQ(LinesWith(log,
                        "| Warnung   | Achtung: Die Prüfung auf IP-Adressen bei der "
                        "Sessionzuordnung wurde deaktiviert.")
                  .size(),
              1u);
    EXPECT_EQ(db.Scalar("SELECT WERT FROM OPTIONEN WHERE NAME='WEB_API_AKTIV'"), "1");
    EXPECT_EQ(vekweb.Stop(), 0);
  }
}

TEST_F(ServiceStart, RegionalFormatCheck) {
  struct Case {
    const char* locale;
    bool warns;
  };
  for (const Case& c : {Case{"C", true}, Case{"de_DE.UTF-8", false}}) {
    SCOPED_TRACE(c.locale);
    // Overrides the fixture's LC_ALL for this round and has to stand before the process is
    // constructed.
    ScopedEnv locale("LC_ALL", c.locale);
    CentralServer central;
    // A new database for each round; otherwise the message stored in the "C" round would still be
    // there when the German round expects an empty table.
    vektest::TestDatabase db;
    RunFolder run;
    db.WriteIni(run.path());
    run.Set("HTTP-Server", "Port", "0");
    run.Set("VEK-Server", "Port", std::to_string(central.port()));
    Vekweb vekweb(run);
    ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
    const std::string log = run.Log();
    const auto warnings =
        LinesWith(log, "| FEHLER    | ACHTUNG: Das Regionsformat Ihres Windowssystems");
    const auto rows = db.Rows("SELECT ID, LEVEL, TYP, SUBID, ADD_USER FROM SYSTEMMELDUNGEN");
    if (c.warns) {
      EXPECT_EQ(warnings.size(), 1u) << log;
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0][1], "1");
      EXPECT_EQ(rows[0][2], "0");
      EXPECT_EQ(rows[0][3], "0");
      EXPECT_EQ(rows[0][4], "VEKweb");
      // The link is up by the end of the start (loopback, opened at step 9).
      EXPECT_TRUE(central.WaitFor("UPDATE|SYSMESSAGE|" + rows[0][0]));
    } else {
      EXPECT_EQ(warnings.size(), 0u);
      EXPECT_TRUE(rows.empty());
    }
    EXPECT_EQ(vekweb.Stop(), 0);
  }
}

TEST_F(ServiceStart, TellsTheServiceManagerWhenReady) {
  vektest::TempDir sockDir;
  const std::string sockPath = (sockDir.path() / "notify").string();
  // A datagram socket keeps each message separate. It has to be bound before the process starts,
  // or there would be no receiver for the notification.
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zeroed and the last byte is left out of the copy, so the path ends with a null
  // character even if it fills the field.
  std::strncpy(addr.sun_path, sockPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Limits each recv to 20 seconds, so a missing notification makes the assertion fail and does
  // not hang the test.
  timeval tv{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

  RunFolder run;
  run.Set("HTTP-Server", "Port", "0");
  // Held by pointer so that the process can be created inside the block with NOTIFY_SOCKET and go
  // on living after the variable is reset.
  std::unique_ptr<Vekweb> vekweb;
  {
    ScopedEnv notify("NOTIFY_SOCKET", sockPath.c_str());
    vekweb = std::make_unique<Vekweb>(run);
  }
  char buf[256] = {};
  // One recv returns exactly one datagram, so the text can be compared as a whole. One byte of the
  // buffer is held back.
  const ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "READY=1");
  // Ready means started: the start's last line is already written.
  EXPECT_EQ(LinesWith(run.Log(), "VEKweb gestartet.").size(), 1u);
  EXPECT_EQ(vekweb->Stop(), 0);
  // The process has already ended here; its datagram waited in the socket's queue.
  const ssize_t m = recv(fd, buf, sizeof buf - 1, 0);
  ASSERT_GT(m, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(m)), "STOPPING=1");
  close(fd);
}

}  // namespace
