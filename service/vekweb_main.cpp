// vekweb: the web service of the operations command-support system.
//
//   vekweb [--dir FOLDER]                 runs the service in the foreground
//   vekweb [--dir FOLDER] /INSTALL [--unit-dir FOLDER]
//   vekweb /UNINSTALL [--unit-dir FOLDER]
//
// The service runs until SIGTERM or SIGINT, which run the stop sequence;
// the exit code is 1 when the start fails. /INSTALL and /UNINSTALL write and
// remove the systemd unit vekwebservice.service (folder: --unit-dir, else
// VEK_SYSTEMD_UNIT_DIR, else /etc/systemd/system).
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "core/db_pool.h"
#include "operations/registration.h"
#include "platform/mainloop.h"
#include "platform/memorytrim.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "service/actionhandlers.h"
#include "service/apimodule.h"
#include "service/operationroutes.h"
#include "service/pagemodules.h"
#include "service/portalroutes.h"
#include "service/reportmodule.h"
#include "service/sessionadminroutes.h"
#include "service/sitehandlers.h"
#include "service/systemdunit.h"
#include "service/vekweb_srv.h"
#include "service/wikiroutes.h"
#include "service/wsevents.h"
#include "situation/lagechecks.h"
#include "situation/situationmodule.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Arguments {
  std::optional<fs::path> dir;
  std::optional<fs::path> unitDir;
  bool install = false;
  bool uninstall = false;
};

void Usage() {
  std::cerr << "Aufruf: vekweb [--dir ORDNER] [/INSTALL | /UNINSTALL] [--unit-dir ORDNER]\n";
}

std::optional<Arguments> Parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      const std::string prefix = std::string(name) + "=";
      if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
      if (arg == name && i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    if (auto v = value("--dir")) {
      a.dir = fs::absolute(*v);
    } else if (auto u = value("--unit-dir")) {
      a.unitDir = fs::absolute(*u);
    } else if (vek::text::SameTextAscii(arg, "/INSTALL") ||
               vek::text::SameTextAscii(arg, "--install")) {
      a.install = true;
    } else if (vek::text::SameTextAscii(arg, "/UNINSTALL") ||
               vek::text::SameTextAscii(arg, "--uninstall")) {
      a.uninstall = true;
    } else {
      return std::nullopt;
    }
  }
  if (a.install && a.uninstall) return std::nullopt;
  return a;
}

// systemctl daemon-reload after a change in the system's unit folder.
void ReloadServiceManager() {
  const char* args[] = {"systemctl", "daemon-reload", nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "systemctl", nullptr, nullptr, const_cast<char**>(args), environ) != 0)
    return;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int InstallOrUninstall(const Arguments& a) {
  const fs::path folder = a.unitDir ? *a.unitDir : vek::systemd::DefaultUnitFolder();
  try {
    if (a.install) {
      std::error_code ec;
      const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
      const fs::path ini = vek::paths::ProgramFolder() / "vekweb.ini";
      const auto account = vek::systemd::AccountFromIni(ini);
      const fs::path file = vek::systemd::InstallUnit(folder, ec ? fs::absolute("vekweb") : exe,
                                                      vek::paths::ProgramFolder(), account);
      if (vek::systemd::IsSystemUnitFolder(folder)) ReloadServiceManager();
      std::cout << "Dienst vekwebservice installiert: " << file.string() << " (Benutzer "
                << account.user << ")\n";
      const std::string warning = vek::systemd::ProtectSettings(ini, account.group);
      if (!warning.empty()) std::cerr << "Achtung: " << warning << "\n";
    } else {
      if (vek::systemd::UninstallUnit(folder)) {
        if (vek::systemd::IsSystemUnitFolder(folder)) ReloadServiceManager();
        std::cout << "Dienst vekwebservice entfernt.\n";
      } else {
        std::cout << "Dienst vekwebservice war nicht installiert.\n";
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}

// The modules that answer the service's routes fill their slots of the
// handler table; a slot left empty answers 501.
void InstallModules() {
  vek::RegisterSiteHandlers();
  vek::RegisterActionHandlers();  // the action dispatcher takes doaction
  vek::RegisterSessionAdmin();
  vek::RegisterWebSocketEvents();
  vek::RegisterPageModules();
  vek::RegisterSituationChecks();  // the login's standing situation
  vek::RegisterSituationModule();  // situations, messages, message list, badge
  vek::RegisterReports();          // report.pdf, labels, the report mutex
  vek::RegisterWikiRoutes();
  vek::RegisterOperationHandlers();  // operation actions
  vek::RegisterOperationRoutes();    // einsatzexport
  vek::RegisterAPIModule();          // initAPI, /jwt, /api
  vek::RegisterPortalRoutes();       // single sign-on, data.json
}

// Waits on the signal descriptor for SIGTERM or SIGINT.
void WaitForStopSignal(int fd) {
  for (;;) {
    signalfd_siginfo info{};
    const ssize_t n = read(fd, &info, sizeof info);
    if (n == static_cast<ssize_t>(sizeof info)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

}  // namespace

#ifdef VEK_JEMALLOC
// The service's allocator. The C library's keeps the free end of every
// thread's arena after large answers and gives it back only when its
// thresholds are fixed low, at the price of fresh pages for every large
// page; jemalloc keeps freed pages for reuse and hands them back to the
// system within seconds from a thread of its own (dirty pages after 5 s,
// none kept in between), large blocks included.
extern "C" {
const char* malloc_conf = "background_thread:true,dirty_decay_ms:5000,muzzy_decay_ms:0";
int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp, std::size_t newlen);
}

namespace {

// Every arena's free pages back to the system ("arena.<MALLCTL_ARENAS_ALL>").
void ReleaseJemallocPages() { mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0); }

}  // namespace
#endif

int main(int argc, char** argv) {
  const auto args = Parse(argc, argv);
  if (!args) {
    Usage();
    return 2;
  }
  if (args->dir) vek::paths::SetProgramFolder(*args->dir);
  if (args->install || args->uninstall) return InstallOrUninstall(*args);
#ifdef VEK_JEMALLOC
  // jemalloc returns freed pages by itself (see malloc_conf); after a large
  // answer the trim thread has it return them at once.
  vek::memory::SetReleaseFunction(&ReleaseJemallocPages);
#else
  // before any other thread runs
  vek::memory::FixAllocatorThresholds();
#endif

  // The stop signals are taken from a signal descriptor by the service
  // thread; every thread started from here on inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signalFd < 0) {
    std::perror("signalfd");
    return 1;
  }

  vek::DbLibraryInit();
  InstallModules();
  vek::MainLoop mainLoop;
  int exitCode = 0;
  {
    vek::Tvekwebservice service(mainLoop);
    std::thread serviceThread([&] {
      if (!service.ServiceStart()) {
        std::cerr << "VEKweb konnte nicht gestartet werden (siehe vekweb.log).\n";
        exitCode = 1;
        mainLoop.Stop();
        return;
      }
      vek::systemd::Notify("READY=1");
      WaitForStopSignal(signalFd);
      vek::systemd::Notify("STOPPING=1");
      service.ServiceStop();
      mainLoop.Stop();
    });
    mainLoop.Run();
    serviceThread.join();
  }
  close(signalFd);
  return exitCode;
}
