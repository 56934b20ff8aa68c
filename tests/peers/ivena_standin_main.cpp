// A stand-in for the installation's IVENA side: the interface program that
// the interface registry names "Schn_IVENA", the central operations server's
// hand-over of its tasks, and IVENA's allocation page. It joins the central
// server (or its stand-in, which passes every telegram on) as a telegram
// client; on "ALARM|AUSLOESEN" it takes the open task rows of its registry
// row (FREE 1, no CLOSE_TIME, TEXT "IVENA MANV Zuweisung"), reads the
// casualty from WERT "3|<id>", writes the IVENA_PATIENTEN row with the
// address of its own allocation page after the set delay and closes the
// task.
//
//   ivena_standin --dir <folder of vekweb.ini> [--delay-ms N] [--never]
//                 [--page-port N] [--max-seconds N]
//
// The database and the telegram link ([VEK-Server] Host, Port, the key) come
// from that vekweb.ini. --never leaves every task open and writes nothing.
// Events go to stdout, one line each, fields separated by tabs:
//   LISTEN page-port | CONNECT | NOREGISTRY | TASK task patient |
//   ANSWER task patient url | KEPT task | BAD task wert | ERR text | EXIT reason
// Commands on stdin: "delay <ms>", "never", "answer", "quit". The program
// ends at a closed stdin, at "quit" or after --max-seconds.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/db_helpers.h"
#include "core/db_pool.h"
#include "core/htmlescape.h"
#include "core/params.h"
#include "core/telegramkey.h"
#include "core/webcontext.h"
#include "operations/ivena.h"
#include "platform/http_server.h"
#include "platform/ini.h"
#include "service/telegramlink.h"
#include "standin_args.h"

namespace {

struct Options {
  std::string dir;
  int delayMs = 300;
  bool never = false;
  unsigned short pagePort = 0;
  int maxSeconds = 600;
};

std::mutex outMutex;
void Event(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    for (char c : fields[i]) line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
  }
  std::lock_guard lock(outMutex);
  std::cout << line << std::endl;
}

class Interface {
 public:
  explicit Interface(const Options& o) : delayMs_(o.delayMs), never_(o.never) {}

  void SetPagePort(unsigned short port) { pagePort_ = port; }
  void SetDelay(int ms) { delayMs_ = ms; never_ = false; }
  void SetNever(bool on) { never_ = on; }

  // From the telegram thread: the alarm is handled on the worker.
  void Alarm() {
    std::lock_guard lock(mutex_);
    ++alarms_;
    cv_.notify_all();
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    cv_.notify_all();
  }

  void Run() {
    while (true) {
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return stop_ || alarms_ > 0; });
        if (stop_) return;
        alarms_ = 0;
      }
      try {
        TakeTasks();
      } catch (const std::exception& e) {
        Event({"ERR", e.what()});
      }
    }
  }

  // IVENA's allocation page of a casualty, from its allocation data.
  void Page(vek::http::HttpRequest& request, vek::http::HttpResponse& response) {
    const auto patient = vek::ParseWholeNumber(vek::GetParam("patient", request));
    if (request.path() != "/ivena/zuweisung" || !patient) {
      response.SetStatus(404);
      response.SetText("Nicht gefunden");
      return;
    }
    auto con = vek::NewConnection();
    auto q = vek::OpenQuery(*con, "SELECT NAME, SICHTUNGSKATEGORIE, RMI, PAT_ALTER, BEH_PRIO FROM PATIENTEN WHERE ID = :param1",
                            {vek::DbValue(*patient)});
    auto field = [&](const char* name) { return vek::HtmlEscape(vek::FieldAsStringDef(*q, name, ""), false); };
    response.SetText(
        "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>IVENA (Stand-in)</title></head>"
        "<body style=\"font-family: sans-serif\"><h1>IVENA-Zuweisung (Stand-in)</h1>"
        "<p>Patient " + std::to_string(*patient) + " " + field("NAME") + ", Sichtung " + field("SICHTUNGSKATEGORIE") +
        "</p><p>PZC: RMI " + field("RMI") + ", Alter " + field("PAT_ALTER") + ", Behandlungspriorität " +
        field("BEH_PRIO") + "</p><p id=\"ziel\">Zugewiesen: Klinikum Nordheim, Zentrale Notaufnahme</p></body></html>");
  }

 private:
  struct Task {
    long long id;
    std::string wert;
  };

  void TakeTasks() {
    auto con = vek::NewConnection();
    auto reg = vek::OpenQuery(*con, "SELECT ID FROM SCHNITTSTELLE_DEF WHERE DATEINAME LIKE :param1 ORDER BY ID LIMIT 1",
                              {vek::DbValue(vek::kIvenaInterfacePattern)});
    if (reg->Eof()) {
      Event({"NOREGISTRY"});
      return;
    }
    const long long own = reg->Field("ID").AsInteger();
    auto q = vek::OpenQuery(*con,
                            "SELECT ID, WERT FROM AUFGABEN WHERE ANST_ID = :param1 AND FREE = 1 AND CLOSE_TIME IS NULL"
                            " AND TEXT = :param2 ORDER BY ID LIMIT 100",
                            {vek::DbValue(own), vek::DbValue(vek::kIvenaTaskText)});
    std::vector<Task> tasks;
    for (; !q->Eof(); q->Next()) tasks.push_back({q->Field("ID").AsInteger(), vek::FieldAsStringDef(*q, "WERT", "")});
    for (const Task& t : tasks) {
      const std::string prefix = "3|";
      const auto patient = t.wert.rfind(prefix, 0) == 0
                               ? vek::ParseWholeNumber(std::string_view(t.wert).substr(prefix.size()))
                               : std::nullopt;
      if (!patient) {
        Event({"BAD", std::to_string(t.id), t.wert});
        continue;
      }
      Event({"TASK", std::to_string(t.id), std::to_string(*patient)});
      if (never_) {
        Event({"KEPT", std::to_string(t.id)});
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
      const std::string url = "http://127.0.0.1:" + std::to_string(pagePort_) +
                              "/ivena/zuweisung?patient=" + std::to_string(*patient);
      vek::ExecuteSQL(*con, "INSERT INTO IVENA_PATIENTEN (PATIENT_ID, URL) VALUES (:param1, :param2)",
                      {vek::DbValue(*patient), vek::DbValue(url)});
      vek::ExecuteSQL(*con,
                      "UPDATE AUFGABEN SET CLOSE_TIME = NOW(), CLOSE_USER = 'Schn_IVENA', RESULT = '1'"
                      " WHERE ID = :param1 AND CLOSE_TIME IS NULL",
                      {vek::DbValue(t.id)});
      Event({"ANSWER", std::to_string(t.id), std::to_string(*patient), url});
    }
  }

  std::atomic<int> delayMs_;
  std::atomic<bool> never_;
  std::atomic<unsigned short> pagePort_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  int alarms_ = 0;
  bool stop_ = false;
};

int Usage() {
  std::fprintf(stderr,
               "usage: ivena_standin --dir <folder> [--delay-ms N] [--never] [--page-port N] [--max-seconds N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  try {
    for (StandinArgs args(argc, argv); args.Next();) {
      const std::string& a = args.option();
      if (a == "--dir") opt.dir = args.Value();
      else if (a == "--delay-ms") opt.delayMs = std::max(0, std::stoi(args.Value()));
      else if (a == "--never") opt.never = true;
      else if (a == "--page-port") opt.pagePort = static_cast<unsigned short>(std::stoul(args.Value()));
      else if (a == "--max-seconds") opt.maxSeconds = std::max(1, std::stoi(args.Value()));
      else return Usage();
    }
    if (opt.dir.empty()) return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ivena_standin: %s\n", e.what());
    return Usage();
  }
  try {
    vek::WebContext context;
    context.programFolder = opt.dir;
    vek::SetWebContext(context);
    const vek::IniFile& ini = vek::CurrentWebContext().Ini();
    vek::RegisterConnectionDef(vek::DbSettingsFromIni(ini));

    Interface iface(opt);
    vek::http::HttpServerSettings page;
    page.bindAddress = "127.0.0.1";
    page.port = opt.pagePort;
    page.workerThreads = 4;
    vek::http::HttpServer server(page, [&](vek::http::HttpRequest& rq, vek::http::HttpResponse& rs) {
      try {
        iface.Page(rq, rs);
      } catch (const std::exception& e) {
        rs.SetStatus(500);
        rs.SetText(vek::HtmlEscape(e.what(), false));
      }
    });
    server.Start();
    iface.SetPagePort(server.port());
    Event({"LISTEN", std::to_string(server.port())});

    vek::TTelegramClient link;
    link.SetHost(ini.ReadString("VEK-Server", "Host", "127.0.0.1"));
    link.SetPort(static_cast<std::uint16_t>(ini.ReadInteger("VEK-Server", "Port", 2200)));
    link.SetKey(vek::ReadTelegramKey(ini));
    link.SetReconnectInterval(std::chrono::milliseconds(500));
    std::atomic<bool> connected{false};
    link.SetOnTelegram([&](const std::string& telegram) {
      if (!connected.exchange(true)) Event({"CONNECT"});
      if (telegram == "ALARM|AUSLOESEN") iface.Alarm();
    });
    link.Activate();
    // The central server greets each client; the greeting shows the link is up.
    std::thread worker([&] { iface.Run(); });

    std::mutex endMutex;
    std::condition_variable endCv;
    std::string reason;
    std::thread input([&] {
      std::string line;
      std::string why = "stdin closed";
      while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "quit") {
          why = "quit";
          break;
        } else if (line == "never") {
          iface.SetNever(true);
        } else if (line == "answer") {
          iface.SetNever(false);
        } else if (line.rfind("delay ", 0) == 0) {
          iface.SetDelay(std::max(0, std::stoi(line.substr(6))));
        } else {
          Event({"ERR", "unknown command: " + line});
          continue;
        }
        Event({"OK", line});
      }
      std::lock_guard lock(endMutex);
      if (reason.empty()) reason = why;
      endCv.notify_all();
    });
    input.detach();
    {
      std::unique_lock lock(endMutex);
      if (!endCv.wait_for(lock, std::chrono::seconds(opt.maxSeconds), [&] { return !reason.empty(); }))
        reason = "max-seconds";
    }
    Event({"EXIT", reason});
    link.Deactivate();
    iface.Stop();
    worker.join();
    server.Stop();
    std::fflush(stdout);
    std::_Exit(0);  // the input thread may still block on stdin
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ivena_standin: %s\n", e.what());
    return 1;
  }
}
