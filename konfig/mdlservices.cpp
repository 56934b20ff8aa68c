/*
 * Passes questions and requests about services to one process-wide ServiceControl, made on first
 * use and held in a function-local static. State and the installed or running tests come down to
 * one State call; start and stop send a request first and then read the state once.
 */
#include "konfig/mdlservices.h"

#include "konfig/systemdcontrol.h"

namespace vek::konfig {
namespace {

std::unique_ptr<ServiceControl>& Slot() {
  static std::unique_ptr<ServiceControl> control;
  return control;
}

}  // namespace

ServiceControl& CurrentServiceControl() {
  auto& slot = Slot();
  // Passing null to SetServiceControl therefore brings the systemd control back at the next call.
  // Replacing the control destroys the old one, so references returned earlier must not be kept.
  if (!slot) slot = std::make_unique<SystemdServiceControl>();
  return *slot;
}

void SetServiceControl(std::unique_ptr<ServiceControl> control) { Slot() = std::move(control); }

QString GetServiceBinaryPath(const QString& service) {
  return CurrentServiceControl().BinaryPath(service);
}

QString GetServiceFolder(const QString& service) { return CurrentServiceControl().Folder(service); }

int GetServiceState(const QString& service) { return CurrentServiceControl().State(service); }

bool IsServiceRunning(const QString& service) { return GetServiceState(service) == kStateRunning; }

bool IsServiceInstalled(const QString& service) { return GetServiceState(service) != kStateUnknown; }

bool StartServiceByName(const QString& service) {
  auto& control = CurrentServiceControl();
  control.RequestStart(service);
  return control.State(service) == kStateRunning;
}

bool StopServiceByName(const QString& service) {
  auto& control = CurrentServiceControl();
  control.RequestStop(service);
  return control.State(service) == kStateStopped;
}

}  // namespace vek::konfig
