// The forms of vekkonfig, all made at program start and kept for the whole
// run. A page of the navigation is a DockPage; the pages still to come are
// titled placeholders until their own forms replace them in CreateForms.
#pragma once

#include <QWidget>

#include "desktop/dockpage.h"

namespace vek::konfig {

class Tfrmmain;
class Tfrmstart;
class TForm1;
class TfrmRestartVEKServer;

struct KonfigForms {
  TForm1* dienste = nullptr;                   // "Diensteverwaltung", never opened
  Tfrmstart* start = nullptr;                  // "Übersicht"
  desktop::DockPage* vekwebkonfig = nullptr;   // "VEKweb"
  TfrmRestartVEKServer* restart = nullptr;     // restart dialog of the central server
  desktop::DockPage* backup = nullptr;         // "Backup / Restore"
  desktop::DockPage* schnittstellen = nullptr; // "Schnittstellen"
  desktop::DockPage* serverkonfig = nullptr;   // "VEK-Server"
  QWidget* schnittstelle = nullptr;            // interface edit dialog (with "Schnittstellen")
  desktop::DockPage* logfile = nullptr;        // "Logfiles"
};

// Creates the forms after the main window, in the program's order, and hands
// them to it.
KonfigForms CreateForms(Tfrmmain& main);

}  // namespace vek::konfig
