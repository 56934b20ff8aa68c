// The start page: the two exchange switches of section API of vekweb.ini and
// the ways to the pages of each exchange. A click on a switch writes its key
// at once; nothing else is written.
#pragma once

#include "desktop/dockpage.h"

class QCheckBox;
class QPushButton;

namespace vek::synckonfig {

class Tfrmmain;

class Tfrmstart : public desktop::DockPage {
  Q_OBJECT
 public:
  Tfrmstart(Tfrmmain& main, QWidget* parent);

  // Sets both switches from the file (missing = off).
  void PageShow() override;

  QCheckBox* cbEinsatzdaten = nullptr;  // API/Aktiv
  QCheckBox* cbStammdaten = nullptr;    // API/StammDatenSync
  QPushButton* btnEinsatzKonfig = nullptr;
  QPushButton* btnStammdatenKonfig = nullptr;

 private:
  Tfrmmain& main_;
};

}  // namespace vek::synckonfig
