// Plays the interface's inbound dispatch for one unit: the unit's standard
// tasks for its status run through one task object on one connection, then
// the collected telegrams are printed one a line, followed by
// "EINSATZ|AUFGABEN|<number>" when there was a row and "ALARM|AUSLOESEN"
// when the flag is set.
//
//   aufgabe_dispo --dir <folder of vekweb.ini> <call sign> <status> <operation>
//
// Exit code 0; 1 with the message on stderr when a task failed.
#include <exception>
#include <iostream>
#include <string>

#include "core/db_helpers.h"
#include "core/db_pool.h"
#include "core/webcontext.h"
#include "operations/vekaufgabe.h"
#include "platform/ini.h"

int main(int argc, char** argv) {
  if (argc != 6 || std::string(argv[1]) != "--dir") {
    std::cerr << "aufgabe_dispo --dir <folder> <rufname> <status> <einsatznummer>\n";
    return 2;
  }
  try {
    vek::WebContext context;
    context.programFolder = argv[2];
    vek::SetWebContext(context);
    vek::RegisterConnectionDef(vek::DbSettingsFromIni(vek::CurrentWebContext().Ini()));
    auto con = vek::NewConnection();
    const std::string rufname = argv[3], status = argv[4], einsatz = argv[5];
    auto aufgabe = vek::TVEKAufgabe::Create(*con);
    bool alarm = false;
    const auto rows = vek::LeseStandardAufgaben(*con, rufname, status);
    for (const auto& row : rows) aufgabe->DoAufgabe(row, einsatz, rufname, alarm);
    for (const auto& t : aufgabe->Telegramme()) std::cout << t << "\n";
    if (!rows.empty()) {
      std::cout << "EINSATZ|AUFGABEN|" << einsatz << "\n";
      if (alarm) std::cout << "ALARM|AUSLOESEN\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
