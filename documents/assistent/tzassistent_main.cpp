// tzassistent: the symbol assistant on the desktop. Prints the composed
// description (or with --base64 its stored reference) on standard output
// and exits 0; "Abbrechen" or closing the window prints nothing and exits 1.
#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "documents/assistent/tz_generator_dialog.h"
#include "documents/tz_render.h"

namespace {

void Usage(std::ostream& out) {
  out << "Aufruf: tzassistent [--base64]\n"
         "  Öffnet den Assistenten für taktische Zeichen und gibt die erstellte\n"
         "  Zeichenbeschreibung aus (mit --base64 als \"VEKTZ_\"-Verweis).\n";
}

}  // namespace

int main(int argc, char** argv) {
  bool base64 = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--base64") == 0) {
      base64 = true;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(std::cout);
      return 0;
    } else {
      std::cerr << "tzassistent: unbekannte Option " << argv[i] << "\n";
      Usage(std::cerr);
      return 2;
    }
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    std::cerr << "tzassistent: keine Anzeige gefunden (DISPLAY ist nicht gesetzt)\n";
    return 2;
  }
  // The desktop platform, before the drawing toolkit would choose the
  // offscreen one; the project's fonts before the first font is used.
  vek::UseProjectFonts();
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  vek::EnsureDrawingToolkit();
  const std::string result = vek::GetTZFromGenerator(base64);
  if (result.empty()) return 1;
  std::cout << result << std::endl;
  return 0;
}
