// Service control of vekkonfig: every page asks the state, the folder and
// start or stop of the family's services through these routines; nothing
// else in the tool talks to the service manager.
//
// States: 1 stopped, 2 start pending, 3 stop pending, 4 running; -1 when the
// manager or the service cannot be reached or the service is not installed.
#pragma once

#include <QString>
#include <memory>

namespace vek::konfig {

inline constexpr int kStateUnknown = -1;
inline constexpr int kStateStopped = 1;
inline constexpr int kStateStartPending = 2;
inline constexpr int kStateStopPending = 3;
inline constexpr int kStateRunning = 4;

// The service manager as the tool sees it. Each call answers within about a
// second; none waits for a service to change its state.
class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  virtual int State(const QString& service) = 0;
  // The service's command line as the manager holds it; empty when not installed.
  virtual QString BinaryPath(const QString& service) = 0;
  // The service's folder with "/" at the end; empty when not installed.
  virtual QString Folder(const QString& service) = 0;
  // Asks the manager to start (stop) the service; a refusal is not reported.
  virtual void RequestStart(const QString& service) = 0;
  virtual void RequestStop(const QString& service) = 0;
};

// The control the routines below use (systemd on the system bus unless set).
ServiceControl& CurrentServiceControl();
void SetServiceControl(std::unique_ptr<ServiceControl> control);

QString GetServiceBinaryPath(const QString& service);
// Folder of a service: where its files lie ("/" at the end), empty when not installed.
QString GetServiceFolder(const QString& service);
int GetServiceState(const QString& service);
bool IsServiceRunning(const QString& service);
bool IsServiceInstalled(const QString& service);
// Asks for the start (stop) and answers whether the state read right after
// is running (stopped): false while the service is still starting.
bool StartServiceByName(const QString& service);
bool StopServiceByName(const QString& service);

}  // namespace vek::konfig
