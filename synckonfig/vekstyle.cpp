#include "synckonfig/vekstyle.h"

#include <QApplication>
#include <QFile>
#include <stdexcept>

// The resources of a static library are registered by name, from outside any namespace.
static void InitStyleResources() { Q_INIT_RESOURCE(vekstyle); }

namespace vek::synckonfig {

void InitVekResources() {
  static const bool once = (InitStyleResources(), true);
  (void)once;
}

void ApplyVekStyle(const QString& path) {
  InitVekResources();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Der Stil \"VEK Style\" konnte nicht geladen werden (" + path.toStdString() +
                             "): " + file.errorString().toStdString());
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
}

}  // namespace vek::synckonfig
