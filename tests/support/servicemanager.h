// The stand-in service manager of the desktop tools' tests: a private D-Bus
// bus (dbus-daemon) with tests/peers/systemd_standin owning
// org.freedesktop.systemd1 on it. The tool reaches it through the bus
// address; "outside" changes go through dbus-send, as another client would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/peerprocess.h"
#include "support/tempdir.h"

namespace vektest {

struct StandinUnit {
  std::string name;               // without ".service"
  std::vector<std::string> exec;  // ExecStart arguments, program first
  int delayMs = 0;                // "activating" this long after a start
  bool refused = false;           // start and stop answer AccessDenied
  bool hangs = false;             // calls about it get no answer (fixed when the stand-in starts)
};

class ServiceManagerStandin {
 public:
  // Raises std::runtime_error when the bus or the stand-in does not come up.
  explicit ServiceManagerStandin(const std::vector<StandinUnit>& units);
  ~ServiceManagerStandin();
  ServiceManagerStandin(const ServiceManagerStandin&) = delete;
  ServiceManagerStandin& operator=(const ServiceManagerStandin&) = delete;

  // Address of the private bus, for DBUS_SYSTEM_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // Every call received, in order ("StartUnit vekguardian.service replace").
  std::vector<std::string> Record() const;
  // The start and stop calls only, as "StartUnit vekguardian" / "StopUnit VEKSrv".
  std::vector<std::string> Jobs() const;
  void ClearRecord() const;

  // Replaces the unit list and has the stand-in read it again.
  void SetUnits(const std::vector<StandinUnit>& units);
  // Starts or stops a unit from outside the tool.
  void OutsideStart(const std::string& name);
  void OutsideStop(const std::string& name);

  // A program that records its arguments, one line each, in file (for a
  // unit's ExecStart or an opener); made executable below the folder.
  std::string RecordingProgram(const std::string& relative, const std::string& file) const;
  const TempDir& dir() const { return dir_; }

 private:
  void WriteUnits(const std::vector<StandinUnit>& units) const;
  void Call(const std::string& method, const std::vector<std::string>& args);

  TempDir dir_;
  std::string address_;
  std::unique_ptr<PeerProcess> bus_;
  std::unique_ptr<PeerProcess> standin_;
};

// A long-running child for a unit's ExecStart (ends on SIGTERM).
std::vector<std::string> SleepingExec();

}  // namespace vektest
