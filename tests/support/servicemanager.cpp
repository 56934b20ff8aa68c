#include "support/servicemanager.h"

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vektest {
namespace {

// Escapes quotes and backslashes only, so a"b becomes "a\"b"; callers keep control characters out.
std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Asks politely first; if the process outlasts the five seconds, the destructor run by reset()
// kills it.
void Terminate(std::unique_ptr<PeerProcess>& p) {
  if (!p) return;
  kill(p->pid(), SIGTERM);
  p->Wait(std::chrono::milliseconds(5000));
  p.reset();
}

}  // namespace

std::vector<std::string> SleepingExec() { return {"/bin/sleep", "100000"}; }

ServiceManagerStandin::ServiceManagerStandin(const std::vector<StandinUnit>& units) {
  const std::string socket = (dir_.path() / "bus").string();
  // With --nofork the daemon stays our direct child, so its pid is the one to signal; the address
  // comes on stdout, where WaitForLine sees it.
  bus_ = std::make_unique<PeerProcess>(
      "/usr/bin/dbus-daemon",
      std::vector<std::string>{"--session", "--nofork", "--nopidfile",
                               "--address=unix:path=" + socket, "--print-address=1"});
  auto line = bus_->WaitForLine([](const std::string& l) { return l.starts_with("unix:"); },
                                std::chrono::seconds(10));
  if (!line) throw std::runtime_error("dbus-daemon did not start");
  address_ = *line;
  WriteUnits(units);
  const std::string program = std::string(VEK_BINARY_DIR) + "/tests/systemd_standin";
  std::vector<std::string> args{"--bus", address_, "--units", (dir_.path() / "units.json").string(),
                                "--record", (dir_.path() / "record.txt").string(), "--watch-stdin"};
  // This setting travels on the command line and not in units.json, so SetUnits does not change
  // it.
  for (const auto& u : units)
    if (u.hangs) args.insert(args.end(), {"--hang", u.name});
  standin_ = std::make_unique<PeerProcess>(program, args);
  if (!standin_->WaitForLine([](const std::string& l) { return l == "ready"; },
                             std::chrono::seconds(10)))
    throw std::runtime_error("systemd_standin did not start");
}

ServiceManagerStandin::~ServiceManagerStandin() {
  Terminate(standin_);
  Terminate(bus_);
}

void ServiceManagerStandin::WriteUnits(const std::vector<StandinUnit>& units) const {
  std::ostringstream json;
  json << "[";
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto& u = units[i];
    json << (i ? ",\n" : "\n") << "{\"name\": " << JsonString(u.name) << ", \"exec\": [";
    for (std::size_t j = 0; j < u.exec.size(); ++j) json << (j ? ", " : "") << JsonString(u.exec[j]);
    json << "], \"delay\": " << u.delayMs << ", \"refused\": " << (u.refused ? "true" : "false") << "}";
  }
  json << "\n]\n";
  dir_.Write("units.json", json.str());
}

std::vector<std::string> ServiceManagerStandin::Record() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(dir_.path() / "record.txt"));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> ServiceManagerStandin::Jobs() const {
  std::vector<std::string> jobs;
  for (const std::string& l : Record()) {
    for (const char* m : {"StartUnit ", "StopUnit "}) {
      if (!l.starts_with(m)) continue;
      // For "StartUnit vek.service replace" this leaves "vek.service replace", the cut at the
      // space "vek.service", and dropping the 8 characters of ".service" gives "vek", stored as
      // "StartUnit vek".
      std::string unit = l.substr(std::string(m).size());
      unit = unit.substr(0, unit.find(' '));
      if (unit.ends_with(".service")) unit.resize(unit.size() - 8);
      jobs.push_back(std::string(m) + unit);
    }
  }
  return jobs;
}

void ServiceManagerStandin::ClearRecord() const { dir_.Write("record.txt", ""); }

void ServiceManagerStandin::SetUnits(const std::vector<StandinUnit>& units) {
  WriteUnits(units);
  Call("Reload", {});
}

void ServiceManagerStandin::OutsideStart(const std::string& name) {
  // The "string:" prefix is dbus-send's notation for the argument's type.
  Call("StartUnit", {"string:" + name + ".service", "string:replace"});
}

void ServiceManagerStandin::OutsideStop(const std::string& name) {
  Call("StopUnit", {"string:" + name + ".service", "string:replace"});
}

// Running through env sets the bus address for dbus-send alone and leaves this process's
// environment as it is. --print-reply makes dbus-send wait for the answer, so an error reply, as
// for a refused unit, ends in a nonzero status and an exception here.
void ServiceManagerStandin::Call(const std::string& method, const std::vector<std::string>& args) {
  // dbus-send registers on the bus only when it reaches it as the session bus.
  std::vector<std::string> argv{"DBUS_SESSION_BUS_ADDRESS=" + address_, "/usr/bin/dbus-send",
                                "--session", "--print-reply",
                                "--dest=org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                "org.freedesktop.systemd1.Manager." + method};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult r = RunProgram("/usr/bin/env", argv);
  if (r.status != 0) throw std::runtime_error("dbus-send " + method + " failed");
}

std::string ServiceManagerStandin::RecordingProgram(const std::string& relative,
                                                    const std::string& file) const {
  // Runs append to the file, and a run without arguments leaves "(run)", so it can be told from no
  // run at all. The file name stands in single quotes in the script and must not contain one.
  std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + file +
                       "'; done\n[ $# -eq 0 ] && echo '(run)' >> '" + file + "'\nexit 0\n";
  auto path = dir_.Write(relative, script);
  chmod(path.c_str(), 0755);
  return path.string();
}

}  // namespace vektest
