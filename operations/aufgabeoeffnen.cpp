// Kind -6 of the automatic tasks: a filled text opened by a program of the
// settings. The text comes from operation data that browsers and API
// clients write, so it is never run itself: only an http or https address
// is handed, as the one argument, to the program of [Aufgaben] Oeffnen,
// started without a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "core/logfile.h"
#include "core/webcontext.h"
#include "operations/vekaufgabe.h"
#include "platform/ini.h"
#include "platform/text.h"

extern char** environ;

namespace vek {

namespace {

bool IsWebAddress(std::string_view text) {
  return text::FindNoCase(text, "http://") == 0 || text::FindNoCase(text, "https://") == 0;
}

}  // namespace

void TVEKAufgabe::Oeffnen(const std::string& text) {
  const std::string program = CurrentWebContext().Ini().ReadString(kAufgabenSection, kAufgabenOeffnenKey, "");
  if (program.empty()) {
    addlogsync("Aufgabe: kein Programm zum Öffnen eingestellt ([Aufgaben] Oeffnen), nicht geöffnet: " + text);
    return;
  }
  if (!IsWebAddress(text)) {
    addlogsync("Aufgabe: nur http- und https-Adressen werden geöffnet, nicht geöffnet: " + text);
    return;
  }
  std::vector<std::string> args = {program, text};
  std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    addlogsync("Aufgabe: Programm " + program + " konnte nicht gestartet werden");
    return;
  }
  // The program runs on its own; a waiting thread reaps it.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
}

}  // namespace vek
