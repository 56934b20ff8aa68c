// jwt.exe: the token program of the single sign-on.
//
//   jwt.exe TOKEN
//
// Prints the user the portal's token stands for, one line each
// ("benutzer=", "funktion=", and "rolle=", "ort=" when the token has them),
// or one line "error=" + the reason; exit code 0 or 1. The key is
// [Portal] Schluessel of jwt.ini in the program's folder. The token is never
// printed.
#include <iostream>
#include <string>

#include "api/portaltoken.h"
#include "platform/ini.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
  std::string output;
  try {
    const vek::IniFile ini(vek::paths::ProgramFolder() / "jwt.ini");
    const std::string key = ini.ReadString("Portal", "Schluessel", "");
    output = argc == 2 ? vek::PortalTokenOutput(argv[1], key)
                       : std::string("error=Aufruf: jwt.exe TOKEN\n");
  } catch (const std::exception&) {
    output = "error=Token konnte nicht geprüft werden\n";
  }
  std::cout << output << std::flush;
  return output.rfind("error=", 0) == 0 ? 1 : 0;
}
