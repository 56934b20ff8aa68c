// VEKsync_Konfig: decides what the sync service may exchange through the web
// service's data-exchange interface.
//   VEKsync_Konfig [--dir FOLDER]
// Its folder is the web service's (vekweb.ini, vekapi.ini,
// stammdatensync.ini): the executable's, or FOLDER.
#include <exception>
#include <iostream>

#include "desktop/errordisplay.h"
#include "desktop/toolfolder.h"
#include "synckonfig/ufrmmain.h"
#include "synckonfig/vekstyle.h"

int main(int argc, char** argv) {
  vek::desktop::Application app(argc, argv);
  try {
    vek::desktop::ApplyDirArgument(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "VEKsync_Konfig: " << e.what() << "\nAufruf: VEKsync_Konfig [--dir ORDNER]\n";
    return 2;
  }
  QApplication::setApplicationName(QStringLiteral("VEKsync_Konfig"));
  QApplication::setApplicationDisplayName(QStringLiteral("VEKsync Konfiguration"));
  vek::desktop::Guarded([] { vek::synckonfig::ApplyVekStyle(); });
  vek::synckonfig::Tfrmmain main;
  QObject::connect(&main, &vek::synckonfig::Tfrmmain::programEnds, &app,
                   [](int code) { QApplication::exit(code); });
  main.show();
  return app.exec();
}
