// The operation-data exchange page: which kinds of operation data other
// systems may send to this system (section Empfangen of vekapi.ini) and which
// it provides to them (section Senden). The check marks are read from the
// file each time the page is docked and written only by "  Speichern".
// They show what the web service will use: a key that is missing or holds
// no number shows the service's default, and the line under the page names
// each value that is no number.
#pragma once

#include "desktop/dockpage.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace vek::synckonfig {

class Tfrmmain;

class TfrmEinsatz : public desktop::DockPage {
  Q_OBJECT
 public:
  TfrmEinsatz(Tfrmmain& main, QWidget* parent);

  // Fills both lists with the 15 captions and checks what the web service
  // takes as on.
  void PageShow() override;
  // Writes all 30 keys, checked or not, category by category; the line
  // under the page then says that the web service must be restarted.
  void Speichern();

  QListWidget* clbEmpfang = nullptr;
  QListWidget* clbSenden = nullptr;
  QPushButton* btnSpeichern = nullptr;
  QLabel* lblHinweis = nullptr;

 private:
  Tfrmmain& main_;
};

}  // namespace vek::synckonfig
