// Service control over systemd's D-Bus interface on the system bus. The unit
// of a service is its name + ".service". Used calls: Manager.LoadUnit (also
// answers for installed units that are not loaded), Properties.Get of the
// unit's LoadState and ActiveState and of the service's ExecStart, and
// Manager.StartUnit / StopUnit in mode "replace".
//
// Every call times out after one second; without a bus every routine answers
// at once. After a time-out the rest of that routine is skipped, so one
// question costs at most about a second even when the manager hangs.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "konfig/mdlservices.h"

class QDBusConnection;
class QDBusMessage;

namespace vek::konfig {

class SystemdServiceControl : public ServiceControl {
 public:
  // The system bus: DBUS_SYSTEM_BUS_ADDRESS, else the standard socket.
  SystemdServiceControl();
  // A bus given by its address (tests use a private bus).
  explicit SystemdServiceControl(QString address);
  ~SystemdServiceControl() override;

  int State(const QString& service) override;
  QString BinaryPath(const QString& service) override;
  QString Folder(const QString& service) override;
  void RequestStart(const QString& service) override;
  void RequestStop(const QString& service) override;

  // Maps an ActiveState text to a state number (-1 for texts not known).
  static int StateFromActiveState(const QString& activeState);
  // The folder of a command line: the value after --dir, else the
  // executable's folder; "/" at the end.
  static QString FolderFromCommand(const QString& executable, const QStringList& argv);

 private:
  struct Command {
    QString path;
    QStringList argv;
  };
  std::optional<QDBusMessage> Call(const QDBusMessage& message);
  // Object path of the unit of an installed service; nothing when not installed.
  std::optional<QString> InstalledUnit(const QString& service);
  std::optional<QString> UnitProperty(const QString& unitPath, const QString& iface,
                                      const QString& name);
  std::optional<Command> FirstExecStart(const QString& service);
  void Job(const QString& method, const QString& service);
  bool Connected();

  QString address_;
  QString connectionName_;
  bool useSystemBus_ = false;
};

}  // namespace vek::konfig
