// Helpers of the service tests: a run folder made from the default
// installation, the service log read back, a small HTTP client over a real
// socket, free ports, and the vekweb program as a child process.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ini.h"
#include "platform/text.h"
#include "support/peerprocess.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

namespace servicetest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline fs::path SourceDir() { return fs::path(VEK_SOURCE_DIR); }
inline fs::path VekwebBinary() { return fs::path(VEK_BINARY_DIR) / "bin" / "vekweb"; }
inline fs::path StandInBinary() { return fs::path(VEK_BINARY_DIR) / "tests" / "vekserver_standin"; }

// Waits until pred holds, checking every 20 ms.
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (pred()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// A port nobody listens on now (the kernel's choice for a bound socket).
inline std::uint16_t FreePort() {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

// Two free neighbouring ports p-1 and p; gives p.
inline std::uint16_t FreePortPair() {
  for (int i = 0; i < 50; ++i) {
    const std::uint16_t p = FreePort();
    if (p < 1026) continue;
    try {
      boost::asio::io_context io;
      boost::asio::ip::tcp::acceptor a(
          io, {boost::asio::ip::make_address("0.0.0.0"), static_cast<std::uint16_t>(p - 1)});
      return p;
    } catch (...) {
    }
  }
  throw std::runtime_error("no free port pair");
}

// The folder the service runs in: a copy of install/ with its own vekweb.ini.
class RunFolder {
 public:
  // withInstall false: an empty folder.
  explicit RunFolder(bool withInstall = true) {
    if (withInstall) fs::copy(SourceDir() / "install", dir_.path(), fs::copy_options::recursive);
  }
  const fs::path& path() const { return dir_.path(); }
  fs::path ini() const { return dir_.path() / "vekweb.ini"; }
  // Replaces vekweb.ini by these bytes.
  void WriteIni(std::string_view text) const { dir_.Write("vekweb.ini", text); }
  void Set(std::string_view section, std::string_view key, std::string_view value) const {
    vek::IniFile(ini()).WriteString(section, key, value);
  }
  std::string Get(std::string_view section, std::string_view key) const {
    return vek::IniFile(ini()).ReadString(section, key, "<fehlt>");
  }
  fs::path Write(std::string_view relative, std::string_view bytes) const {
    return dir_.Write(relative, bytes);
  }
  // The service log as UTF-8 (the file is Windows-1252).
  std::string Log() const {
    return vek::text::Cp1252ToUtf8(vektest::ReadFile(dir_.path() / "vekweb.log"));
  }
  bool WaitForLog(std::string_view part, std::chrono::milliseconds timeout = 10s) const {
    return WaitUntil([&] { return Log().find(part) != std::string::npos; }, timeout);
  }
  // The port of the line "HTTP-Server an Port N gestartet."; 0 when not there.
  std::uint16_t LoggedPort() const {
    const std::string log = Log();
    const std::string marker = "HTTP-Server an Port ";
    const auto at = log.rfind(marker);
    if (at == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoi(log.substr(at + marker.size())));
  }

 private:
  vektest::TempDir dir_;
};

// Lines of a log text that contain part.
inline std::vector<std::string> LinesWith(const std::string& log, std::string_view part) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(part) != std::string::npos) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// One answer as the client read it.
struct Answer {
  int status = 0;
  std::string reason;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool hasHeader(const std::string& lowerName) const { return headers.count(lowerName) > 0; }
  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

// A request over a fresh connection; target goes out as given (no
// normalisation, so "/../x" reaches the server as it stands). localIp
// binds the client's end (another loopback address, for the IP check).
inline Answer Request(std::uint16_t port, std::string_view method, std::string_view target,
                      std::string_view extraHeaders = {}, std::string_view body = {},
                      std::string_view localIp = {}) {
  namespace net = boost::asio;
  namespace bhttp = boost::beast::http;
  net::io_context io;
  net::ip::tcp::socket socket(io);
  socket.open(net::ip::tcp::v4());
  if (!localIp.empty()) socket.bind({net::ip::make_address(std::string(localIp)), 0});
  socket.connect({net::ip::make_address("127.0.0.1"), port});
  std::string raw(method);
  raw += ' ';
  raw += target;
  raw += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  raw += extraHeaders;
  if (!body.empty() || method == "POST")
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  raw += "\r\n";
  raw += body;
  net::write(socket, net::buffer(raw));
  boost::beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(1ull << 30);
  parser.skip(method == "HEAD");
  bhttp::read(socket, buffer, parser);
  auto m = parser.release();
  Answer a;
  a.status = static_cast<int>(m.result_int());
  a.reason = std::string(m.reason());
  for (const auto& f : m)
    a.headers.emplace(vek::text::AsciiLower(std::string(f.name_string())), std::string(f.value()));
  a.body = m.body();
  return a;
}

inline Answer Get(std::uint16_t port, std::string_view target, std::string_view extraHeaders = {},
                  std::string_view localIp = {}) {
  return Request(port, "GET", target, extraHeaders, {}, localIp);
}

// "scheme" + a.b.c.d + ":" + port.
inline bool IsUrlOfIpv4(const std::string& url, const std::string& scheme, std::uint16_t port) {
  const std::string tail = ":" + std::to_string(port);
  if (url.rfind(scheme, 0) != 0 || url.size() <= scheme.size() + tail.size()) return false;
  if (url.compare(url.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::string ip = url.substr(scheme.size(), url.size() - scheme.size() - tail.size());
  boost::system::error_code ec;
  boost::asio::ip::make_address_v4(ip, ec);
  return !ec;
}

// Environment variables for the children started in a scope.
using vektest::ScopedEnv;

// The vekweb program on a run folder, with the German regional format
// unless the caller sets LC_ALL itself.
class Vekweb {
 public:
  explicit Vekweb(const RunFolder& run, std::vector<std::string> extra = {}) : run_(run) {
    std::vector<std::string> args{"--dir", run.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    proc_ = std::make_unique<vektest::PeerProcess>(VekwebBinary(), args);
  }
  // Waits for "VEKweb gestartet." (true) or the end of the start.
  bool WaitStarted(std::chrono::milliseconds timeout = 20s) {
    return run_.WaitForLog("VEKweb gestartet.", timeout);
  }
  std::uint16_t port() const { return run_.LoggedPort(); }
  int pid() const { return proc_->pid(); }
  // Sends the signal and gives the exit code (-1 when it does not end).
  int Stop(int signal = SIGTERM, std::chrono::milliseconds timeout = 20s) {
    kill(proc_->pid(), signal);
    return Wait(timeout);
  }
  int Wait(std::chrono::milliseconds timeout = 20s) {
    auto status = proc_->Wait(timeout);
    return status ? *status : -1;
  }

 private:
  const RunFolder& run_;
  std::unique_ptr<vektest::PeerProcess> proc_;
};

}  // namespace servicetest
