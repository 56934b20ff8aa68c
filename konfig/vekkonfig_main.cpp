// vekkonfig: the administrator's tool for the services of the family.
//   vekkonfig [--dir FOLDER]
// The tool's folder (vekkonfig.ini) is the executable's, or FOLDER.
#include <QIcon>
#include <exception>
#include <iostream>

#include "desktop/errordisplay.h"
#include "desktop/toolfolder.h"
#include "konfig/konfigforms.h"
#include "konfig/ufrmmain.h"

int main(int argc, char** argv) {
  vek::desktop::Application app(argc, argv);
  try {
    vek::desktop::ApplyDirArgument(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "vekkonfig: " << e.what() << "\nAufruf: vekkonfig [--dir ORDNER]\n";
    return 2;
  }
  QApplication::setApplicationName(QStringLiteral("vekkonfig"));
  QApplication::setApplicationDisplayName(QStringLiteral("VEKkonfig"));
  vek::konfig::Tfrmmain main;
  vek::konfig::CreateForms(main);
  main.show();
  return app.exec();
}
