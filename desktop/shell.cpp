/*
 * Hands documents, addresses and programs to detached processes; true means only that the process
 * started, not that anything was opened.
 */
#include "desktop/shell.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace vek::desktop {
namespace {

QString Opener() {
  const QString own = QProcessEnvironment::systemEnvironment().value(QStringLiteral("VEK_OPENER"));
  return own.isEmpty() ? QStringLiteral("xdg-open") : own;
}

}  // namespace

bool OpenDocument(const QString& path) {
  if (path.isEmpty()) return false;
  // The path travels as one argument without a shell, so spaces in it need no quoting.
  return QProcess::startDetached(Opener(), {path});
}

bool OpenUrl(const QString& url) {
  if (url.isEmpty()) return false;
  return QProcess::startDetached(Opener(), {url});
}

bool StartProgram(const QString& program, const QStringList& args) {
  if (program.isEmpty()) return false;
  return QProcess::startDetached(program, args);
}

}  // namespace vek::desktop
