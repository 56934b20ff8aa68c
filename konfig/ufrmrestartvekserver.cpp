/*
 * Restarts the server in two steps, the stop in showEvent and the start in TimerFired, then
 * accepts the dialog. The event loop has to run in between, since the timer tick leads from one
 * step to the other.
 */
#include "konfig/ufrmrestartvekserver.h"

#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "konfig/knownservices.h"
#include "konfig/mdlservices.h"

namespace vek::konfig {

// CustomizeWindowHint drops the default title bar buttons, so there is a title but no close
// button.
TfrmRestartVEKServer::TfrmRestartVEKServer(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmRestartVEKServer"));
  setWindowTitle(QStringLiteral("VEK-Server wird neu gestartet..."));
  auto* layout = new QVBoxLayout(this);
  progress = new QProgressBar(this);
  progress->setRange(0, 0);  // running without an end
  progress->setTextVisible(false);
  hint = new QLabel(QStringLiteral("Bitte warten Sie, während der VEK-Server neugestartet wird..."), this);
  layout->addWidget(progress);
  layout->addWidget(hint);
  setFixedSize(420, 90);
  tmr1 = new QTimer(this);
  tmr1->setInterval(3000);
  tmr1->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  tmr1->setSingleShot(false);
  connect(tmr1, &QTimer::timeout, this, &TfrmRestartVEKServer::TimerFired);
}

void TfrmRestartVEKServer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Restoring a minimised dialog is no new start.
  if (event->spontaneous()) return;
  if (parentWidget()) {
    const QRect owner = parentWidget()->window()->geometry();
    // An owner of 1000 by 700 at (100, 100) has its centre at (599, 449); minus the dialog's (209,
    // 44) this gives (390, 405).
    move(owner.center() - rect().center());
  }
  tmr1->start();
  hint->setText(QStringLiteral("(1/2) VEK-Server wird beendet..."));
  StopServiceByName(kVEKSrv);
}

void TfrmRestartVEKServer::TimerFired() {
  // The timer repeats, so it is stopped first to allow one start per show.
  tmr1->stop();
  hint->setText(QStringLiteral("(2/2) VEK-Server wird gestartet..."));
  StartServiceByName(kVEKSrv);
  hint->setText(QStringLiteral("VEK-Server ist gestartet."));
  accept();
}

}  // namespace vek::konfig
