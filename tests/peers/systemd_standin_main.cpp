// Stand-in for systemd's service manager on a private D-Bus bus, for the
// tests and the demo of vekkonfig. It owns org.freedesktop.systemd1 and
// speaks the subset the tool uses:
//   Manager.LoadUnit(s) -> o, Manager.StartUnit(ss) -> o, Manager.StopUnit(ss) -> o,
//   Manager.Reload() (reads the unit file again), Properties.Get(ss) -> v of
//   Unit.LoadState, Unit.ActiveState and Service.ExecStart a(sasbttttuii).
//
//   systemd_standin --bus ADDRESS --units FILE.json [--record FILE] [--watch-stdin]
//                   [--hang NAME]...
// FILE.json: [{"name": "vekwebservice", "exec": ["/path/prog", "arg", ...],
//              "delay": 500, "refused": false}, ...]
// A started unit runs exec as a child: "activating" for delay ms, then
// "active"; a child that ends leaves its unit "inactive" ("failed" on a
// non-zero exit); stop sends SIGTERM ("deactivating" until it ends). A
// refused unit answers start and stop with AccessDenied. Each call is
// appended to the record file as one line: method and arguments. Prints
// "ready" when it owns the name; ends on SIGTERM and, with --watch-stdin,
// when its stdin closes (so a test that ends takes it along). A call about a
// unit named by --hang (LoadUnit, StartUnit, StopUnit of it, Get on its path)
// is recorded and never answered, as by a manager that hangs.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Answers a small part of systemd's D-Bus interface from a table of units read from a JSON file,
// running each started unit as a child process. main connects to the bus, registers one Manager
// for the whole object tree, claims the service name and enters the Qt event loop. Each call
// arrives in handleMessage, which records it and may call Start or Stop; later state changes come
// from process signals and timers, so they need the running loop. ExecCommand is one entry of the
// ExecStart property.
struct ExecCommand {
  QString path;
  QStringList argv;
  bool ignore = false;
  qulonglong t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  uint pid = 0;
  int code = 0;
  int status = 0;
};

}  // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template at global
// scope.
Q_DECLARE_METATYPE(ExecCommand)

QDBusArgument& operator<<(QDBusArgument& arg, const ExecCommand& c) {
  arg.beginStructure();
  // Order and types of the fields give the D-Bus signature (sasbttttuii): path s, argv as, ignore
  // b, four times t, pid u, code and status i. A field moved or retyped here changes what the
  // caller receives.
  arg << c.path << c.argv << c.ignore << c.t1 << c.t2 << c.t3 << c.t4 << c.pid << c.code << c.status;
  arg.endStructure();
  return arg;
}

// The program only sends this type, but qDBusRegisterMetaType needs both operators. The order must
// mirror the writing one.
const QDBusArgument& operator>>(const QDBusArgument& arg, ExecCommand& c) {
  arg.beginStructure();
  arg >> c.path >> c.argv >> c.ignore >> c.t1 >> c.t2 >> c.t3 >> c.t4 >> c.pid >> c.code >> c.status;
  arg.endStructure();
  return arg;
}

namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/systemd1");
const QString kUnitPrefix = QStringLiteral("/org/freedesktop/systemd1/unit/");

// The callbacks in Start keep a plain pointer to their Unit, so it must stay at one address for as
// long as its child can signal.
struct Unit {
  QString name;  // with ".service"
  QStringList exec;
  int delayMs = 0;
  bool refused = false;
  QString state = QStringLiteral("inactive");
  // Null when no child belongs to the unit. Callbacks compare it with their own process, so a
  // signal from an earlier child changes nothing.
  QProcess* process = nullptr;
  // Set from Stop until the child has ended; it makes the death by SIGTERM count as a clean end.
  bool stopping = false;
};

// Object path of a unit as systemd spells it: bytes other than [A-Za-z0-9]
// as "_" and two hexadecimal digits.
QString UnitPath(const QString& unit) {
  // Works on UTF-8 bytes, so a non-ASCII letter gives several escapes. The dot is escaped too:
  // vekwebservice.service ends as vekwebservice_2eservice.
  QString out = kUnitPrefix;
  for (unsigned char c : unit.toUtf8()) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out += QLatin1Char(static_cast<char>(c));
    else
      out += QStringLiteral("_%1").arg(c, 2, 16, QLatin1Char('0'));
  }
  return out;
}

class Manager : public QDBusVirtualObject {
 public:
  Manager(QString unitsFile, QString recordFile, QStringList hanging)
      : unitsFile_(std::move(unitsFile)), record_(std::move(recordFile)) {
    // The command line gives bare names, while calls and the table use the full unit name.
    for (const QString& name : hanging) hanging_ << name + QStringLiteral(".service");
    Reload();
  }

  ~Manager() override { StopAll(); }

  // Takes the units in turn and blocks up to 3 seconds for each. The finished handler runs inside
  // waitForFinished and clears u->process, so the pointer may be used again only when the wait has
  // failed.
  void StopAll() {
    for (auto& [name, u] : units_) {
      if (u->process && u->process->state() != QProcess::NotRunning) {
        u->process->terminate();
        if (!u->process->waitForFinished(3000)) u->process->kill();
      }
    }
  }

  QString introspect(const QString&) const override { return {}; }

  // Returning true tells Qt that the call is dealt with, so each branch must send its own reply
  // first. Recording comes before any decision, which puts refused, unknown and hanging calls into
  // the record as well.
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    const QList<QVariant> a = m.arguments();
    QStringList line{m.member()};
    for (const QVariant& v : a) line << v.toString();
    Record(line.join(QLatin1Char(' ')));
    if (Hangs(m)) return true;  // no answer, the caller waits for its time-out

    if (m.path() == kRoot && m.interface() == QStringLiteral("org.freedesktop.systemd1.Manager")) {
      // Answers for unknown names too, without adding a unit; that a unit is missing shows only
      // later, when LoadState gives "not-found".
      if (m.member() == QStringLiteral("LoadUnit") && a.size() == 1) {
        bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(UnitPath(a[0].toString())))));
        return true;
      }
      if ((m.member() == QStringLiteral("StartUnit") || m.member() == QStringLiteral("StopUnit")) &&
          a.size() == 2) {
        Unit* u = Find(a[0].toString());
        if (!u) {
          bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"),
                                      QStringLiteral("Unit %1 not found.").arg(a[0].toString())));
          return true;
        }
        if (u->refused) {
          bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                      QStringLiteral("Access denied")));
          return true;
        }
        if (m.member() == QStringLiteral("StartUnit"))
          Start(*u);
        else
          Stop(*u);
        // The reply does not wait for the unit to reach its new state; a caller learns that by
        // reading ActiveState. A call that changed nothing, such as starting an active unit, still
        // gets a new job number.
        bus.send(m.createReply(QVariant::fromValue(
            QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/%1").arg(++jobs_)))));
        return true;
      }
      if (m.member() == QStringLiteral("Reload")) {
        Reload();
        bus.send(m.createReply());
        return true;
      }
    }
    if (m.path().startsWith(kUnitPrefix) &&
        m.interface() == QStringLiteral("org.freedesktop.DBus.Properties") &&
        m.member() == QStringLiteral("Get") && a.size() == 2) {
      // Encodes each known name and compares, which spares decoding the path. The underscore is
      // escaped as well, so two names cannot share a path.
      Unit* u = nullptr;
      for (auto& [name, unit] : units_)
        if (UnitPath(name) == m.path()) u = unit.get();
      const QString iface = a[0].toString();
      const QString prop = a[1].toString();
      QVariant value;
      if (iface == QStringLiteral("org.freedesktop.systemd1.Unit") && prop == QStringLiteral("LoadState")) {
        value = u ? QStringLiteral("loaded") : QStringLiteral("not-found");
      } else if (iface == QStringLiteral("org.freedesktop.systemd1.Unit") &&
                 prop == QStringLiteral("ActiveState")) {
        value = u ? u->state : QStringLiteral("inactive");
      } else if (iface == QStringLiteral("org.freedesktop.systemd1.Service") &&
                 prop == QStringLiteral("ExecStart")) {
        // An unknown unit gets an empty list of the right type, not an error. For a known one argv
        // repeats the program as its first entry, as path holds it alone.
        QList<ExecCommand> list;
        if (u && !u->exec.isEmpty()) {
          ExecCommand c;
          c.path = u->exec.first();
          c.argv = u->exec;
          list << c;
        }
        value = QVariant::fromValue(list);
      } else {
        bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                    QStringLiteral("Unknown property")));
        return true;
      }
      // Properties.Get returns type v; without the QDBusVariant wrapper the reply would carry the
      // bare type of the value.
      bus.send(m.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    bus.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                QStringLiteral("Unknown method")));
    return true;
  }

 private:
  bool Hangs(const QDBusMessage& m) const {
    for (const QString& unit : hanging_) {
      // A property call names its unit by path, a manager call by its first argument. Reload has
      // no argument and so is answered.
      if (m.path() == UnitPath(unit)) return true;
      if (m.path() == kRoot && !m.arguments().isEmpty() && m.arguments().first().toString() == unit) return true;
    }
    return false;
  }

  Unit* Find(const QString& name) {
    auto it = units_.find(name);
    return it == units_.end() ? nullptr : it->second.get();
  }

  // Reads the unit file; units already known keep their state and child.
  void Reload() {
    QFile f(unitsFile_);
    // An unreadable file leaves the table as it was, and so does broken JSON, which gives an empty
    // list. A unit dropped from the file stays known.
    if (!f.open(QIODevice::ReadOnly)) return;
    const QJsonArray list = QJsonDocument::fromJson(f.readAll()).array();
    for (const QJsonValue& v : list) {
      const QJsonObject o = v.toObject();
      const QString name = o.value(QStringLiteral("name")).toString() + QStringLiteral(".service");
      auto& slot = units_[name];
      if (!slot) slot = std::make_unique<Unit>();
      slot->name = name;
      // Without this a second Reload would append the command to the old one. A running child is
      // not touched; the new command counts from the next start.
      slot->exec.clear();
      for (const QJsonValue& e : o.value(QStringLiteral("exec")).toArray()) slot->exec << e.toString();
      slot->delayMs = o.value(QStringLiteral("delay")).toInt(0);
      slot->refused = o.value(QStringLiteral("refused")).toBool(false);
    }
  }

  void Start(Unit& u) {
    // A start while the old child is still ending is ignored, not queued. From "inactive" or
    // "failed" the unit can start again.
    if (u.state == QStringLiteral("active") || u.state == QStringLiteral("activating") ||
        u.state == QStringLiteral("deactivating") || u.exec.isEmpty())
      return;
    auto* p = new QProcess;
    p->setProgram(u.exec.first());
    p->setArguments(u.exec.mid(1));
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    // The child goes with the stand-in.
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    Unit* unit = &u;
    QObject::connect(p, &QProcess::finished, p, [unit, p](int code, QProcess::ExitStatus status) {
      if (unit->process != p) return;
      // Exit code 0 gives "inactive" and 3 gives "failed"; a child killed by a signal is "failed"
      // unless Stop asked for it.
      const bool clean = unit->stopping || (status == QProcess::NormalExit && code == 0);
      unit->state = clean ? QStringLiteral("inactive") : QStringLiteral("failed");
      unit->process = nullptr;
      unit->stopping = false;
      // Deferred because p is still emitting this signal. Its deletion also drops the timers that
      // have p as their context.
      p->deleteLater();
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [unit, p](QProcess::ProcessError e) {
      // Qt emits no finished signal when a program cannot be started, so that case is settled
      // here. A crash reports both signals and is left to the handler above.
      if (e != QProcess::FailedToStart || unit->process != p) return;
      unit->state = QStringLiteral("failed");
      unit->process = nullptr;
      p->deleteLater();
    });
    // These are set before start(), which may report a failure at once; the error handler would
    // ignore it if u.process were not p yet.
    u.process = p;
    u.stopping = false;
    u.state = QStringLiteral("activating");
    p->start();
    // Going on would overwrite "failed" with "active" and use a process already due for deletion.
    if (u.process != p) return;  // failed at once
    p->closeWriteChannel();
    if (u.delayMs <= 0) {
      u.state = QStringLiteral("active");
    } else {
      // The state is checked again because a stop may come during the delay: with 500 ms and a
      // stop after 200 ms, the unit must stay "deactivating".
      QTimer::singleShot(u.delayMs, p, [unit, p] {
        if (unit->process == p && unit->state == QStringLiteral("activating"))
          unit->state = QStringLiteral("active");
      });
    }
  }

  // Returns before the child has ended; the finished handler in Start sets the final state.
  // Without a child, "failed" is kept.
  void Stop(Unit& u) {
    if (!u.process) {
      if (u.state != QStringLiteral("failed")) u.state = QStringLiteral("inactive");
      return;
    }
    if (u.stopping) return;
    u.stopping = true;
    u.state = QStringLiteral("deactivating");
    QProcess* p = u.process;
    p->terminate();
    // A child that ignores SIGTERM is killed after 5 seconds. With p as context the timer dies
    // with the process, so the pointer cannot dangle.
    QTimer::singleShot(5000, p, [p] { p->kill(); });
  }

  void Record(const QString& line) {
    if (record_.isEmpty()) return;
    // Opened and closed for each line, so a reader of the file finds the call before its answer is
    // sent.
    QFile f(record_);
    if (f.open(QIODevice::Append | QIODevice::Text)) f.write((line + QLatin1Char('\n')).toUtf8());
  }

  QString unitsFile_;
  QString record_;
  std::map<QString, std::unique_ptr<Unit>> units_;
  QStringList hanging_;
  int jobs_ = 0;
};

// Carries a signal into the event loop: a handler may call write(), but not
// QCoreApplication::quit().
int sigPipe[2] = {-1, -1};
void OnSignal(int) {
  char c = 1;
  (void)!::write(sigPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Both the structure and its list must be known to QtDBus before the first ExecStart reply is
  // built.
  qDBusRegisterMetaType<ExecCommand>();
  qDBusRegisterMetaType<QList<ExecCommand>>();
  QString address, units, record;
  QStringList hanging;
  bool watchStdin = false;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--watch-stdin")) { watchStdin = true; continue; }
    // An option at the end without its value stops the parsing; if the address or unit file is
    // then missing, the usage text follows.
    if (i + 1 >= args.size()) break;
    if (args[i] == QStringLiteral("--bus")) address = args[++i];
    else if (args[i] == QStringLiteral("--units")) units = args[++i];
    else if (args[i] == QStringLiteral("--record")) record = args[++i];
    else if (args[i] == QStringLiteral("--hang")) hanging << args[++i];
  }
  if (address.isEmpty() || units.isEmpty()) {
    std::fprintf(stderr, "usage: systemd_standin --bus ADDRESS --units FILE.json [--record FILE] [--hang NAME]...\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("standin"));
  if (!bus.isConnected()) {
    std::fprintf(stderr, "systemd_standin: no bus at %s\n", qPrintable(address));
    return 1;
  }
  Manager manager(units, record, hanging);
  // The object is registered before the name, so a caller that waits for the name finds it ready
  // to answer.
  if (!bus.registerVirtualObject(kRoot, &manager, QDBusConnection::SubPath) ||
      !bus.registerService(QStringLiteral("org.freedesktop.systemd1"))) {
    std::fprintf(stderr, "systemd_standin: cannot own org.freedesktop.systemd1\n");
    return 1;
  }

  if (::pipe(sigPipe) == 0) {
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    auto* sn = new QSocketNotifier(sigPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(sn, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
  }
  if (watchStdin) {
  auto* in = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
  QObject::connect(in, &QSocketNotifier::activated, &app, [in] {
    char buf[256];
    // Input is read and thrown away; 0 means the other end has closed.
    if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
      // A closed stdin stays readable, so the notifier would keep firing until the loop ends.
      in->setEnabled(false);
      QCoreApplication::quit();
    }
  });
  }
  std::printf("ready\n");
  // Output into a pipe is buffered, and a test waiting for this line would not see it without the
  // flush.
  std::fflush(stdout);
  const int rc = app.exec();
  manager.StopAll();
  return rc;
}
