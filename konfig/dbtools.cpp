/*
 * Runs the external database client programs for backup and restore and waits for them without
 * freezing the user interface. RunDump and RunLoad choose the program and its arguments; Run
 * writes the connection data to a temporary option file, starts the process, shows the wait window
 * and spins a local event loop until the process ends. A program that ran and failed is reported
 * in ToolResult, whereas files that cannot be created and a process that does not start raise
 * std::runtime_error. The settings are fetched anew for each run, and the functions belong on the
 * GUI thread because they create widgets.
 */
#include "konfig/dbtools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include "konfig/konfigsettings.h"

namespace vek::konfig {
namespace {

// Counted in bytes of the tool's output, before it is decoded.
constexpr qsizetype kErrorOutputLimit = 4000;

QString Quoted(const QString& value) {
  QString out = QStringLiteral("\"");
  for (QChar c : value) {
    // The backslash is added here and the character itself at the end of the loop: a"b becomes
    // "a\"b".
    if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out += QLatin1Char('\\');
    // A raw line break would end the option line, and the rest of the value would be read as an
    // option of its own.
    if (c == QLatin1Char('\n')) {
      out += QStringLiteral("\\n");
      continue;
    }
    if (c == QLatin1Char('\r')) {
      out += QStringLiteral("\\r");
      continue;
    }
    out += c;
  }
  return out + QLatin1Char('"');
}

// The window shown while a tool runs: the echo text; it cannot be closed,
// but with a cancel action it has the button "Abbrechen" that runs it.
class ToolWaitWindow : public QDialog {
 public:
  ToolWaitWindow(QWidget* owner, const QString& text, const std::function<void()>& cancel) : QDialog(owner) {
    setObjectName(QStringLiteral("ToolWaitWindow"));
    setWindowTitle(QStringLiteral("Datenbank"));
    // CustomizeWindowHint with only the title hint leaves out the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(new QLabel(text, this));
    if (cancel) {
      auto* button = new QPushButton(QStringLiteral("Abbrechen"), this);
      button->setObjectName(QStringLiteral("abbrechen"));
      layout->addWidget(button, 0, Qt::AlignRight);
      connect(button, &QPushButton::clicked, this, [button, cancel] {
        // Disabled first, so that the action runs at most once.
        button->setEnabled(false);
        cancel();
      });
    }
  }
  // QDialog sends Escape and close requests here. Doing nothing keeps the window up until Run
  // hides it.
  void reject() override {}
};

// The output file of the dump: created, or cut to nothing, private.
void CreatePrivateOutput(const QString& file) {
  const QByteArray path = QFile::encodeName(file);
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("Die Datei " + file.toStdString() + " kann nicht angelegt werden.");
  // The mode given to open counts only for a newly created file; this also narrows one that
  // already existed.
  fchmod(fd, 0600);
  close(fd);
}

ToolResult Run(QWidget* owner, const QString& tool, QStringList args, const QString& password,
               const QString& echo, const QString& input, const QString& output) {
  ToolResult result;
  // An empty path means the tool was not found: ran stays false, so ok() is false too, and no file
  // is touched.
  if (tool.isEmpty()) return result;
  const DatabaseToolSettings settings = DatabaseTools();
  // QTemporaryFile is made 0600 and removed when it goes out of scope, on every path.
  QTemporaryFile options(QDir::tempPath() + QStringLiteral("/vekkonfig-XXXXXX.cnf"));
  if (!options.open()) throw std::runtime_error("Temporäre Optionsdatei kann nicht angelegt werden.");
  options.write(OptionFileText(password, settings.socket, settings.host, settings.port).toUtf8());
  // The tool opens the file by name, so the text must have left the buffer before the process
  // starts.
  options.flush();
  // The client programs accept this option only as the first argument.
  args.prepend(QStringLiteral("--defaults-extra-file=") + options.fileName());

  QProcess process;
  process.setProgram(tool);
  process.setArguments(args);
  if (!input.isEmpty()) process.setStandardInputFile(input);
  if (!output.isEmpty()) {
    CreatePrivateOutput(output);
    // Truncate keeps the file made just before, with its private mode. The dump goes straight from
    // the tool to the file, not through this process.
    process.setStandardOutputFile(output, QIODevice::Truncate);
  }
  QByteArray errors;
  QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
    errors += process.readAllStandardError();
    // Keeps the end of the output: 3990 bytes held plus 100 new ones are cut to the last 4000.
    if (errors.size() > kErrorOutputLimit) errors = errors.right(kErrorOutputLimit);
  });
  // A dump may be cancelled: the tool ends and RunDump removes the new file
  // it was writing. A load is never cut off halfway through the database.
  bool cancelled = false;
  std::function<void()> cancel;
  if (!output.isEmpty())
    cancel = [&] {
      // A killed process also counts as crashed; this flag tells the user's choice from a real
      // crash.
      cancelled = true;
      process.kill();
    };
  ToolWaitWindow window(owner, echo, cancel);
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
    // QProcess does not emit finished when the start fails, so the loop needs this second way out.
    if (e == QProcess::FailedToStart) loop.quit();
  });
  process.start();
  if (!process.waitForStarted(10000))
    throw std::runtime_error(process.errorString().toStdString() + ": " + tool.toStdString());
  window.show();
  // A quick tool may already have finished during the wait above. Its quit would then have come
  // before exec, and the loop would never end.
  if (process.state() != QProcess::NotRunning) loop.exec();
  window.hide();
  errors += process.readAllStandardError();
  result.ran = true;
  result.crashed = process.exitStatus() != QProcess::NormalExit;
  result.exitCode = process.exitCode();
  result.errorOutput = QString::fromUtf8(errors.right(kErrorOutputLimit)).trimmed();
  result.cancelled = cancelled;
  return result;
}

}  // namespace

// The order of names is the order of preference. With a folder set, the search path is not
// consulted.
QString FindDatabaseTool(const QString& folder, const QStringList& names) {
  for (const QString& name : names) {
    if (folder.isEmpty()) {
      const QString found = QStandardPaths::findExecutable(name);
      if (!found.isEmpty()) return found;
      continue;
    }
    const QFileInfo info(QDir(folder).filePath(name));
    if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
  }
  return {};
}

QString OptionFileText(const QString& password, const QString& socket, const QString& host,
                       const QString& port) {
  // The password line is written even when empty; the others are left out so that the client's own
  // defaults apply.
  QString text = QStringLiteral("[client]\npassword=") + Quoted(password) + QLatin1Char('\n');
  if (!socket.isEmpty()) text += QStringLiteral("socket=") + Quoted(socket) + QLatin1Char('\n');
  if (!host.isEmpty()) text += QStringLiteral("host=") + Quoted(host) + QLatin1Char('\n');
  if (!port.isEmpty()) text += QStringLiteral("port=") + Quoted(port) + QLatin1Char('\n');
  return text;
}

ToolResult RunDump(QWidget* owner, const QString& dumpFile, const QString& user, const QString& password,
                   const QString& database) {
  const QString tool =
      FindDatabaseTool(DatabaseTools().folder, {QStringLiteral("mariadb-dump"), QStringLiteral("mysqldump")});
  if (tool.isEmpty()) return {};
  // The dump goes into a new file beside the one chosen and replaces it only
  // when the tool succeeded: a failed or cancelled dump removes the new file
  // and leaves an earlier backup whole.
  const QByteArray pattern = QFile::encodeName(dumpFile) + ".XXXXXX";
  // mkostemp replaces the X characters in place, so it needs a writable buffer. The name lies in
  // the target's folder, which lets rename replace the target in one step.
  std::string temp(pattern.constData(), static_cast<std::size_t>(pattern.size()));
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Die Datei " + dumpFile.toStdString() + " kann nicht angelegt werden.");
  // Only the reserved name is needed; Run opens the file again by its path.
  close(fd);
  const QString tempFile = QFile::decodeName(QByteArray::fromStdString(temp));
  ToolResult result;
  try {
    result = Run(owner, tool,
                 {QStringLiteral("--force"), QStringLiteral("--opt"), QStringLiteral("--quote-names"),
                  QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("--user=") + user,
                  QStringLiteral("--databases"), database},
                 password, QStringLiteral("VEKDatenbank wird gesichert, bitte warten..."), QString(), tempFile);
  } catch (...) {
    // Run can throw before or while starting the tool; the new file must not stay behind then.
    unlink(temp.c_str());
    throw;
  }
  if (!result.ok()) {
    unlink(temp.c_str());
    return result;
  }
  if (rename(temp.c_str(), QFile::encodeName(dumpFile).constData()) != 0) {
    unlink(temp.c_str());
    throw std::runtime_error("Die Datei " + dumpFile.toStdString() + " kann nicht geschrieben werden.");
  }
  return result;
}

ToolResult RunLoad(QWidget* owner, const QString& dumpFile, const QString& user, const QString& password) {
  const QString tool = FindDatabaseTool(DatabaseTools().folder, {QStringLiteral("mariadb"), QStringLiteral("mysql")});
  // A missing tool needs no check here, as Run returns an unrun result for it. The empty output
  // also means that the wait window gets no cancel button.
  return Run(owner, tool, {QStringLiteral("--user=") + user}, password,
             QStringLiteral("VEKDatenbank wird aus Backup geladen..."), dumpFile, QString());
}

}  // namespace vek::konfig
