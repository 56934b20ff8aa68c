// The start page: the two exchange switches of section API of vekweb.ini and
// the ways to the pages of each exchange. A click on a switch writes its key
// at once; nothing else is written. The web service reads both only at its
// start, which the line under the page says after a click; it also names a
// value of the file that is no number.
#pragma once

#include "desktop/dockpage.h"

#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;

namespace vek::synckonfig {

class Tfrmmain;

class Tfrmstart : public desktop::DockPage {
  Q_OBJECT
 public:
  Tfrmstart(Tfrmmain& main, QWidget* parent);

  // Sets both switches as the web service reads them (missing or no
  // number = off).
  void PageShow() override;

  QCheckBox* cbEinsatzdaten = nullptr;  // API/Aktiv
  QCheckBox* cbStammdaten = nullptr;    // API/StammDatenSync
  QPushButton* btnEinsatzKonfig = nullptr;
  QPushButton* btnStammdatenKonfig = nullptr;
  QLabel* lblHinweis = nullptr;

 private:
  // Writes a switch and says what remains to be said.
  void Write(const char* key, bool on);
  // The switches as the file holds them now, with the lines about values
  // that are no number.
  QStringList ReadSwitches(bool* einsatz, bool* stammdaten) const;

  Tfrmmain& main_;
};

}  // namespace vek::synckonfig
