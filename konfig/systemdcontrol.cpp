/*
 * Answers questions about services through blocking D-Bus calls to systemd. State, BinaryPath and
 * Folder first have InstalledUnit turn the service name into a unit's object path and then read a
 * property of that unit; a failure on the way ends in -1 or an empty string. Start and stop go
 * through Job, which drops the reply. Call carries the messages and has Connected open or reopen
 * the bus connection, which is found by its registered name rather than held as a member.
 */
#include "konfig/systemdcontrol.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFileInfo>
#include <atomic>

namespace vek::konfig {
namespace {

constexpr int kCallTimeoutMs = 2000;
const QString kDestination = QStringLiteral("org.freedesktop.systemd1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString kManager = QStringLiteral("org.freedesktop.systemd1.Manager");
const QString kUnit = QStringLiteral("org.freedesktop.systemd1.Unit");
const QString kService = QStringLiteral("org.freedesktop.systemd1.Service");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

QString UnitName(const QString& service) { return service + QStringLiteral(".service"); }

// Qt registers connections under a name for the whole process. A fresh number for each object
// keeps one object's disconnect from closing the connection of another.
QString NextConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("vek-servicecontrol-%1").arg(++counter);
}

// One argument as it would be written on a command line.
QString QuoteArgument(const QString& arg) {
  // An empty argument also needs quotes, or it would vanish from the joined line. For example, a
  // "b" becomes "a \"b\"".
  if (!arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('"'))) return arg;
  QString quoted = arg;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

SystemdServiceControl::SystemdServiceControl()
    : connectionName_(NextConnectionName()), useSystemBus_(true) {}

SystemdServiceControl::SystemdServiceControl(QString address)
    : address_(std::move(address)), connectionName_(NextConnectionName()) {}

SystemdServiceControl::~SystemdServiceControl() {
  // Removes the name from Qt's registry, which would otherwise hold the connection beyond this
  // object.
  QDBusConnection::disconnectFromBus(connectionName_);
}

bool SystemdServiceControl::Connected() {
  // This constructor only looks up the name; it does not connect.
  if (QDBusConnection(connectionName_).isConnected()) return true;
  // A bus that went away (or never was) is tried again on every question;
  // connecting to a missing socket fails at once.
  QDBusConnection::disconnectFromBus(connectionName_);
  // The old entry had to be dropped first, because connectToBus returns an existing connection of
  // the same name, even a dead one.
  QDBusConnection bus = useSystemBus_
                            ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, connectionName_)
                            : QDBusConnection::connectToBus(address_, connectionName_);
  return bus.isConnected();
}

std::optional<QDBusMessage> SystemdServiceControl::Call(const QDBusMessage& message) {
  if (!Connected()) return std::nullopt;
  // The manager is there or not; the bus is never asked to start one.
  QDBusMessage call = message;
  call.setAutoStartService(false);
  QDBusMessage reply = QDBusConnection(connectionName_).call(call, QDBus::Block, kCallTimeoutMs);
  // An error reply and a time-out both end here, so callers cannot tell a refusal from a manager
  // that does not answer.
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  return reply;
}

// LoadUnit gives an object path even for a name that has no unit file. The path alone proves
// nothing, so LoadState is read as well.
std::optional<QString> SystemdServiceControl::InstalledUnit(const QString& service) {
  QDBusMessage load = QDBusMessage::createMethodCall(kDestination, kManagerPath, kManager,
                                                     QStringLiteral("LoadUnit"));
  load << UnitName(service);
  auto reply = Call(load);
  if (!reply || reply->arguments().isEmpty()) return std::nullopt;
  const QString path = qvariant_cast<QDBusObjectPath>(reply->arguments().first()).path();
  if (path.isEmpty()) return std::nullopt;
  auto loadState = UnitProperty(path, kUnit, QStringLiteral("LoadState"));
  // Only "not-found" counts as not installed; a masked unit, for example, still yields its path.
  if (!loadState || *loadState == QStringLiteral("not-found")) return std::nullopt;
  return path;
}

std::optional<QString> SystemdServiceControl::UnitProperty(const QString& unitPath,
                                                          const QString& iface,
                                                          const QString& name) {
  QDBusMessage get =
      QDBusMessage::createMethodCall(kDestination, unitPath, kProperties, QStringLiteral("Get"));
  get << iface << name;
  auto reply = Call(get);
  if (!reply || reply->arguments().isEmpty()) return std::nullopt;
  const QVariant value = qvariant_cast<QDBusVariant>(reply->arguments().first()).variant();
  // Properties of another type give nothing instead of a converted text.
  if (value.metaType() != QMetaType::fromType<QString>()) return std::nullopt;
  return value.toString();
}

// Takes up to three calls: LoadUnit, LoadState and ActiveState. The state is a snapshot and may
// have changed by the time the caller uses it.
int SystemdServiceControl::State(const QString& service) {
  auto unit = InstalledUnit(service);
  if (!unit) return kStateUnknown;
  auto active = UnitProperty(*unit, kUnit, QStringLiteral("ActiveState"));
  if (!active) return kStateUnknown;
  return StateFromActiveState(*active);
}

// A failed service counts as stopped, since it no longer runs; a reloading one counts as running,
// since it stays up meanwhile.
int SystemdServiceControl::StateFromActiveState(const QString& activeState) {
  if (activeState == QStringLiteral("inactive") || activeState == QStringLiteral("failed"))
    return kStateStopped;
  if (activeState == QStringLiteral("activating")) return kStateStartPending;
  if (activeState == QStringLiteral("deactivating")) return kStateStopPending;
  if (activeState == QStringLiteral("active") || activeState == QStringLiteral("reloading"))
    return kStateRunning;
  return kStateUnknown;
}

std::optional<SystemdServiceControl::Command> SystemdServiceControl::FirstExecStart(
    const QString& service) {
  auto unit = InstalledUnit(service);
  if (!unit) return std::nullopt;
  QDBusMessage get =
      QDBusMessage::createMethodCall(kDestination, *unit, kProperties, QStringLiteral("Get"));
  get << kService << QStringLiteral("ExecStart");
  auto reply = Call(get);
  if (!reply || reply->arguments().isEmpty()) return std::nullopt;
  const QVariant value = qvariant_cast<QDBusVariant>(reply->arguments().first()).variant();
  // Qt leaves a structured value like this one undecoded as a QDBusArgument, which has to be taken
  // apart by hand below.
  if (value.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  const QDBusArgument arg = qvariant_cast<QDBusArgument>(value);
  // The reads below follow this signature field by field, so any other layout is turned away
  // before the first read.
  if (arg.currentSignature() != QStringLiteral("a(sasbttttuii)")) return std::nullopt;
  // a(sasbttttuii): path, argv, ignore failure, four time stamps, pid, code, status.
  std::optional<Command> first;
  arg.beginArray();
  while (!arg.atEnd()) {
    Command c;
    bool ignore = false;
    qulonglong t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    uint pid = 0;
    int code = 0, status = 0;
    arg.beginStructure();
    // Order and types must match the signature. The values after argv are read just to get past
    // them.
    arg >> c.path >> c.argv >> ignore >> t1 >> t2 >> t3 >> t4 >> pid >> code >> status;
    arg.endStructure();
    // A service may have several ExecStart entries; the rest are read and dropped. An empty list
    // leaves first without a value.
    if (!first) first = c;
  }
  arg.endArray();
  return first;
}

// Rebuilds a command line for display. Path /usr/bin/x with argv x, --dir, /srv/a b gives
// /usr/bin/x --dir "/srv/a b".
QString SystemdServiceControl::BinaryPath(const QString& service) {
  auto command = FirstExecStart(service);
  if (!command) return {};
  QStringList argv = command->argv;
  if (argv.isEmpty()) argv << command->path;
  QStringList parts;
  parts << QuoteArgument(command->path);
  // Starts at 1 because argv[0] is the program's own name, and the full path already stands in its
  // place.
  for (qsizetype i = 1; i < argv.size(); ++i) parts << QuoteArgument(argv[i]);
  return parts.join(QLatin1Char(' '));
}

// The first --dir wins, in either spelling: both "--dir /srv/a" and "--dir=/srv/a" give "/srv/a/".
QString SystemdServiceControl::FolderFromCommand(const QString& executable,
                                                 const QStringList& argv) {
  QString folder;
  for (qsizetype i = 1; i < argv.size(); ++i) {
    // A --dir at the very end has no value and is passed over.
    if (argv[i] == QStringLiteral("--dir") && i + 1 < argv.size()) {
      folder = argv[i + 1];
      break;
    }
    if (argv[i].startsWith(QStringLiteral("--dir="))) {
      // 6 is the length of "--dir=".
      folder = argv[i].mid(6);
      break;
    }
  }
  // Also reached when --dir was given an empty value. /usr/bin/x gives "/usr/bin", and with the
  // slash added "/usr/bin/".
  if (folder.isEmpty()) folder = QFileInfo(executable).path();
  if (folder.isEmpty()) return {};
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

QString SystemdServiceControl::Folder(const QString& service) {
  auto command = FirstExecStart(service);
  if (!command) return {};
  return FolderFromCommand(command->path, command->argv);
}

// In mode "replace" systemd lets the new job take the place of a conflicting one still queued. The
// reply comes once the job is queued, not when it is done, so a state read right afterwards may
// still be a pending one.
void SystemdServiceControl::Job(const QString& method, const QString& service) {
  QDBusMessage call = QDBusMessage::createMethodCall(kDestination, kManagerPath, kManager, method);
  call << UnitName(service) << QStringLiteral("replace");
  // A refusal (not installed, no right) is not reported; the state read
  // afterwards tells the caller.
  (void)Call(call);
}

void SystemdServiceControl::RequestStart(const QString& service) {
  Job(QStringLiteral("StartUnit"), service);
}

void SystemdServiceControl::RequestStop(const QString& service) {
  Job(QStringLiteral("StopUnit"), service);
}

}  // namespace vek::konfig
