// The restart dialog of the central server: stops VEKSrv when shown, starts
// it again 3000 ms later and closes. The guardian is left alone.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace vek::konfig {

class TfrmRestartVEKServer : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmRestartVEKServer(QWidget* parent);

  QLabel* hint = nullptr;
  QProgressBar* progress = nullptr;
  QTimer* tmr1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void TimerFired();
};

}  // namespace vek::konfig
