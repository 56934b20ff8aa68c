// The operation-data exchange page: which kinds of operation data other
// systems may send to this system (section Empfangen of vekapi.ini) and which
// it provides to them (section Senden). The check marks are read from the
// file each time the page is docked and written only by "  Speichern".
#pragma once

#include "desktop/dockpage.h"

class QListWidget;
class QPushButton;

namespace vek::synckonfig {

class Tfrmmain;

class TfrmEinsatz : public desktop::DockPage {
  Q_OBJECT
 public:
  TfrmEinsatz(Tfrmmain& main, QWidget* parent);

  // Fills both lists with the 15 captions and checks what the file has on
  // (a missing key reads as off here).
  void PageShow() override;
  // Writes all 30 keys, checked or not, category by category.
  void Speichern();

  QListWidget* clbEmpfang = nullptr;
  QListWidget* clbSenden = nullptr;
  QPushButton* btnSpeichern = nullptr;

 private:
  Tfrmmain& main_;
};

}  // namespace vek::synckonfig
