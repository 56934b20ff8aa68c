// The services overview page over the stand-in service manager: its list,
// its status refresh and its controls.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include "gui_konfigwindow.h"
#include "konfig/knownservices.h"
#include "core/db_pool.h"
#include "platform/ini.h"
#include "support/freeport.h"
#include "support/peerprocess.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

using namespace konfigtest;
using vektest::StandinUnit;

namespace {

// One column of the list from top to bottom: 0 is the service name, 1 its description, 2 its
// state.
std::vector<std::string> Rows(vek::konfig::Tfrmstart& s, int column) {
  std::vector<std::string> out;
  for (int i = 0; i < s.liste->topLevelItemCount(); ++i)
    out.push_back(s.liste->topLevelItem(i)->text(column).toStdString());
  return out;
}

// The state text of one service. A service without a row gives "(no row)", which equals neither
// state, so a waiting check simply goes on and a failed one names the cause.
std::string StateOf(vek::konfig::Tfrmstart& s, const QString& service) {
  for (int i = 0; i < s.liste->topLevelItemCount(); ++i)
    if (s.liste->topLevelItem(i)->text(0) == service) return s.liste->topLevelItem(i)->text(2).toStdString();
  return "(no row)";
}

// One sleeping unit for each service the tool knows, in the order of its own table.
std::vector<StandinUnit> AllKnown() {
  std::vector<StandinUnit> units;
  for (const auto& k : vek::konfig::KnownServices()) units.push_back(Sleeping(k.name.toStdString()));
  return units;
}

// The rows follow the tool's table, not the order of installation: vekguardian is installed first
// and listed last. otherservice is not in the table and gets no row.
TEST(KonfigOverview, ListsInstalledServicesInListOrder) {
  // Installed in another order than the list's; one unknown service.
  KonfigWindow w({Sleeping("vekguardian"), Sleeping("VEKSrv"), Sleeping("otherservice"),
                  Sleeping("vekwebservice")});
  // Started before the window is made, so the first filling of the list must already read it as
  // running.
  w.manager().OutsideStart("vekguardian");
  ASSERT_TRUE(w.Show());
  auto& s = w.start();
  EXPECT_EQ(Rows(s, 0), (std::vector<std::string>{"VEKSrv", "vekwebservice", "vekguardian"}));
  EXPECT_EQ(Rows(s, 1), (std::vector<std::string>{"VEK-Server", "VEKweb - Dienst",
                                                  "VEKguardian - Dienstüberwachnung"}));
  EXPECT_EQ(Rows(s, 2), (std::vector<std::string>{"Beendet.", "Beendet.", "Gestartet."}));
  EXPECT_EQ(s.liste->headerItem()->text(0).toStdString(), "Dienstname");
  EXPECT_EQ(s.liste->headerItem()->text(1).toStdString(), "Dienstbezeichnung");
  EXPECT_EQ(s.liste->headerItem()->text(2).toStdString(), "Status");
  EXPECT_TRUE(s.statustimer->isActive());
  EXPECT_EQ(s.statustimer->interval(), 1000);
}

// Starts and stops services behind the tool's back and expects the list, the panels and the header
// to follow. The limit of 1600 ms is one interval of the status timer, 1000 ms, with 600 ms to
// spare for reading and painting.
TEST(KonfigOverview, AnOutsideChangeShowsWithinASecondOnEveryPage) {
  KonfigWindow w({Sleeping("VEKSrv"), Sleeping("vekwebservice"), Sleeping("VEKeinsatzservice")});
  ASSERT_TRUE(w.Show());
  auto& m = w.main();
  auto& s = w.start();
  ASSERT_TRUE(s.pnlVekweb.starten->isVisible());
  struct Case {
    const char* name;
    const char* service;
    bool start;
    std::function<bool()> shown;
  };
  // The order matters: the last case stops the web service that the first one started. The
  // operations server is checked in the list and its panel alone, the other two in the header as
  // well.
  const Case cases[] = {
      {"web service started", "vekwebservice", true,
       [&] {
         return StateOf(s, "vekwebservice") == "Gestartet." && s.pnlVekweb.beenden->isVisible() &&
                !s.pnlVekweb.starten->isVisible() && m.btn_vekweb_stop->isVisible() &&
                !m.btn_vekweb_start->isVisible();
       }},
      {"central server started", "VEKSrv", true,
       [&] {
         return StateOf(s, "VEKSrv") == "Gestartet." && s.pnlServer.beenden->isVisible() &&
                m.btn_server_stop->isVisible() && !m.btn_server_start->isVisible();
       }},
      {"operations server started", "VEKeinsatzservice", true,
       [&] {
         return StateOf(s, "VEKeinsatzservice") == "Gestartet." && s.pnlEinsatzserver.beenden->isVisible() &&
                !s.pnlEinsatzserver.starten->isVisible();
       }},
      {"web service stopped", "vekwebservice", false,
       [&] {
         return StateOf(s, "vekwebservice") == "Beendet." && s.pnlVekweb.starten->isVisible() &&
                m.btn_vekweb_start->isVisible() && !m.btn_vekweb_stop->isVisible();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The awaited picture must not be there beforehand, or the wait would succeed without any
    // refresh.
    ASSERT_FALSE(c.shown());
    if (c.start)
      w.manager().OutsideStart(c.service);
    else
      w.manager().OutsideStop(c.service);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(WaitUntil(c.shown, 1600));
    EXPECT_LT(t.elapsed(), 1600);
  }
  // With another page docked the header still follows.
  m.dockform(m.forms().backup);
  // VEKSrv is still running from the second case, so this is a real change. It is seen in the
  // header while the overview is not the docked page, so the refresh must go on without it.
  w.manager().OutsideStop("VEKSrv");
  EXPECT_TRUE(WaitUntil([&] { return m.btn_server_start->isVisible() && !m.btn_server_stop->isVisible(); },
                        1600));
}

// An empty list is filled again at each refresh until a known service turns up. From then on the
// rows are fixed, and a service installed later gets neither a row nor a panel.
TEST(KonfigOverview, RowsAreRetriedWhileNoneAndThenKept) {
  KonfigWindow w({});
  ASSERT_TRUE(w.Show());
  auto& s = w.start();
  EXPECT_EQ(s.liste->topLevelItemCount(), 0);
  for (auto* p : {&s.pnlServer, &s.pnlVekweb, &s.pnlEinsatzserver}) EXPECT_FALSE(p->frame->isVisible());
  // Longer than the timer's 1000 ms, so at least one refresh has found nothing.
  QTest::qWait(1200);
  EXPECT_EQ(s.liste->topLevelItemCount(), 0);
  // A service installed later shows at the next refresh ...
  w.manager().SetUnits({Sleeping("qemsrv")});
  EXPECT_TRUE(WaitUntil([&] { return s.liste->topLevelItemCount() == 1; }, 1600));
  EXPECT_EQ(Rows(s, 0), (std::vector<std::string>{"qemsrv"}));
  // ... and once there are rows they stay as they are.
  w.manager().SetUnits({Sleeping("qemsrv"), Sleeping("VEKSrv")});
  // Again more than one interval: VEKSrv is installed now but must not appear, neither here nor as
  // a panel below.
  QTest::qWait(1300);
  EXPECT_EQ(Rows(s, 0), (std::vector<std::string>{"qemsrv"}));
  for (auto* p : {&s.pnlServer, &s.pnlVekweb, &s.pnlEinsatzserver}) EXPECT_FALSE(p->frame->isVisible());
}

// The two buttons go through the rows from top to bottom and ask for one job per row. The guardian
// is not taken first as with the single controls; it gets its turn where it stands in the list.
TEST(KonfigOverview, AllStartAndAllStopGoRowByRow) {
  KonfigWindow w(AllKnown());
  ASSERT_TRUE(w.Show());
  auto& s = w.start();
  ASSERT_EQ(s.liste->topLevelItemCount(), 11);
  std::vector<std::string> starts, stops;
  // The expected jobs come from the same table that orders the rows.
  for (const auto& k : vek::konfig::KnownServices()) {
    starts.push_back("StartUnit " + k.name.toStdString());
    stops.push_back("StopUnit " + k.name.toStdString());
  }
  w.manager().ClearRecord();
  s.btnAlleStarten->click();
  // Compared at once, so all jobs must have been asked for within the click. The state texts
  // follow with the next refresh and are awaited.
  EXPECT_EQ(w.manager().Jobs(), starts);
  ASSERT_TRUE(WaitUntil([&] { return Rows(s, 2) == std::vector<std::string>(11, "Gestartet."); }, 2000));
  w.manager().ClearRecord();
  s.btnAlleBeenden->click();
  const auto jobs = w.manager().Jobs();
  EXPECT_EQ(jobs, stops);
  // Guards the index below. The guardian is the sixth row, so its job is number 5 counted from 0.
  ASSERT_EQ(jobs.size(), 11u);
  EXPECT_EQ(jobs[5], "StopUnit vekguardian");
  EXPECT_EQ(s.btnAlleStarten->text().toStdString(), "  Alle starten");
  EXPECT_EQ(s.btnAlleBeenden->text().toStdString(), "  Alle beenden");
}

// Each single control takes the guardian first and then the chosen service. On the guardian's own
// row both are the same unit, which gives two equal jobs.
TEST(KonfigOverview, ContextMenuOnTheGuardianRowStartsItTwice) {
  KonfigWindow w({Sleeping("vekguardian"), Sleeping("VEKSrv")});
  ASSERT_TRUE(w.Show());
  auto& s = w.start();
  // Without a selected row both entries are disabled.
  s.liste->clearSelection();
  emit s.popup->aboutToShow();
  EXPECT_FALSE(s.mnuStarten->isEnabled());
  EXPECT_FALSE(s.mnuBeenden->isEnabled());
  // Row 1 although the guardian is installed first, because the list puts VEKSrv before it.
  s.liste->setCurrentItem(s.liste->topLevelItem(1));
  ASSERT_EQ(s.liste->currentItem()->text(0).toStdString(), "vekguardian");
  emit s.popup->aboutToShow();
  ASSERT_TRUE(s.mnuStarten->isEnabled());
  EXPECT_FALSE(s.mnuBeenden->isEnabled());
  w.manager().ClearRecord();
  s.mnuStarten->trigger();
  EXPECT_EQ(w.manager().Jobs(),
            (std::vector<std::string>{"StartUnit vekguardian", "StartUnit vekguardian"}));
  EXPECT_TRUE(WaitUntil([&] { return StateOf(s, "vekguardian") == "Gestartet."; }, 1600));
}

// Checks where the tool looks for the data editor. With a central server, the first lower-case
// "server" in its folder becomes "editor" and editor.exe is sought there: vekserver/bin leads to
// vekeditor/bin/editor.exe. Without one, the places named in the ini are tried in turn.
TEST(KonfigOverview, DataEditorPath) {
  struct Case {
    const char* name;
    std::string serverFolder;  // below the test folder; empty: no central server
    std::string editor;        // where the editor is expected
    std::string fallbacks;     // [Datenversorgung] Pfade, below the test folder
  };
  // In the second case just the first of two matches changes, giving editor/server. VEKServer has
  // a capital S and stays as it is. In the last case first/editor.exe does not exist, so the
  // second place is taken.
  const Case cases[] = {
      {"lower-case server replaced", "vekserver/bin", "vekeditor/bin/editor.exe", ""},
      {"only the first one", "server/server", "editor/server/editor.exe", ""},
      {"capital Server kept", "VEKServer", "VEKServer/editor.exe", ""},
      {"no central server: the places in turn", "", "second/editor.exe",
       "first/editor.exe;second/editor.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vektest::TempDir folders;
    std::vector<StandinUnit> units;
    const std::string base = folders.path().string() + "/";
    if (!c.serverFolder.empty()) {
      folders.Write(c.serverFolder + "/VEKServer.ini", "");
      // This unit has no --dir, so the folder has to come from the path of its program. The
      // program is never started and need not exist.
      units.push_back({"VEKSrv", {base + c.serverFolder + "/VEKServer"}, 0, false});
    }
    std::string ini;
    if (!c.fallbacks.empty()) {
      // Puts the test folder before both places. This relies on exactly one ';' in fallbacks: the
      // part up to it is the first place, the part behind it the second.
      ini = "[Datenversorgung]\r\nPfade=" + base + c.fallbacks.substr(0, c.fallbacks.find(';')) + ";" + base +
            c.fallbacks.substr(c.fallbacks.find(';') + 1) + "\r\n";
    }
    KonfigWindow w(units, ini);
    const std::string record = base + "editor-ran.txt";
    auto program = w.manager().RecordingProgram("x", record);
    // The expected folder may differ from the server's, as with vekeditor/bin, and is then not
    // there yet.
    std::filesystem::create_directories(std::filesystem::path(base + c.editor).parent_path());
    // The copy takes over the permissions and so stays executable. It is the only editor in the
    // test folder, so a start from any other place would leave the record empty.
    std::filesystem::copy_file(program, base + c.editor);
    ASSERT_TRUE(w.Show());
    w.start().btnDatenversorgung->click();
    // The editor is a process of its own, hence the wait. The record must hold its one line and
    // nothing more, so it ran once.
    EXPECT_TRUE(WaitUntil([&] { return vektest::ReadFile(record) == "(run)\n"; }, 3000))
        << vektest::ReadFile(record);
  }
}

// The real web service under the stand-in manager, started from the VEKweb
// panel: without its database the panel says so with the service's own log
// line; with its database, and once it is stopped, nothing is said.
TEST(KonfigOverview, AWebServiceWithoutItsDatabaseSaysSoInItsPanel) {
  // A German locale: the start then needs no database for its format check.
  vektest::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  vektest::TestDatabase db({.schema = true});
  struct Case {
    const char* name;
    bool database;
  };
  // Each round has its own folder and window, while both share the test database made above.
  for (const Case c : {Case{"without its database", false}, Case{"with its database", true}}) {
    SCOPED_TRACE(c.name);
    vektest::TempDir web;
    // Port 1 is meant to have no database behind it, and the round without one relies on the
    // failed connection. In the other round WriteIni puts in the settings of the test database.
    web.Write("vekweb.ini", "[Database]\r\nHostname=127.0.0.1\r\nPort=1\r\n[HTTP-Server]\r\nPort=0\r\n"
                            "[VEK-Server]\r\nHost=127.0.0.1\r\nPort=1\r\n");
    if (c.database) db.WriteIni(web.path());
    KonfigWindow w({{"vekwebservice", {VEK_BINARY_DIR "/bin/vekweb", "--dir", web.path().string()}, 0, false}});
    ASSERT_TRUE(w.Show());
    auto& s = w.start();
    QLabel* line = s.lblVekwebDatenbank;
    // Nothing may be said before the service has run.
    EXPECT_FALSE(line->isVisible());
    s.pnlVekweb.starten->click();
    ASSERT_TRUE(WaitUntil([&] { return StateOf(s, "vekwebservice") == "Gestartet."; }, 10000));
    // The service has written its start when "VEKweb gestartet." is in its log.
    ASSERT_TRUE(WaitUntil([&] { return vektest::ReadFile(web.path() / "vekweb.log").find("VEKweb gestartet.") !=
                                       std::string::npos; }, 30000))
        << vektest::ReadFile(web.path() / "vekweb.log");
    if (c.database) {
      // The refresh comes every 1000 ms, so 1.5 s cover at least one after the log was complete.
      // Checking at once could pass before the panel had read the log.
      QTest::qWait(1500);  // a refresh or more
      EXPECT_FALSE(line->isVisible()) << line->text().toStdString();
    } else {
      ASSERT_TRUE(WaitUntil([&] { return line->isVisible(); }, 5000));
      const std::string text = line->text().toStdString();
      // The text has two lines: the notice with the log's name, and below it the reason for the
      // failure.
      EXPECT_TRUE(text.starts_with("Läuft ohne Datenbank. vekweb.log, ")) << text;
      EXPECT_NE(text.find("\nCan't connect to server on '127.0.0.1'"), std::string::npos) << text;
      // The whole line of the log, as the service wrote it.
      const std::string whole = line->toolTip().toStdString();
      EXPECT_NE(vektest::ReadFile(web.path() / "vekweb.log").find(whole), std::string::npos) << whole;
      // An empty tooltip would count as found in any log; asking for this word in it rules that
      // out.
      EXPECT_NE(whole.find("EMERGENCY"), std::string::npos) << whole;
      // The list keeps its two state texts.
      EXPECT_EQ(StateOf(s, "vekwebservice"), "Gestartet.");
    }
    s.pnlVekweb.beenden->click();
    ASSERT_TRUE(WaitUntil([&] { return StateOf(s, "vekwebservice") == "Beendet."; }, 15000));
    // In the round without the database the line was showing until now, so it has to go once the
    // service is stopped, although the failure is still in the log.
    EXPECT_TRUE(WaitUntil([&] { return !line->isVisible(); }, 3000));
  }
}

// The panel shows the service's latest word: a service that started without
// its database and then meets it (here the interface's start, which tries
// again every 5 s) writes so in its log, and the panel's line goes while the
// service runs on.
TEST(KonfigOverview, ThePanelsLineGoesOnceTheServiceMeetsItsDatabaseAgain) {
  vektest::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  vektest::TestDatabase db({.schema = true});
  vektest::TempDir web;
  // No [Database] section is written here, as WriteIni supplies it. The [API] section switches on
  // the interface whose repeated start finds the database later.
  web.Write("vekweb.ini", "[HTTP-Server]\r\nPort=0\r\n[VEK-Server]\r\nHost=127.0.0.1\r\nPort=1\r\n"
                          "[API]\r\nAktiv=1\r\n");
  db.WriteIni(web.path());
  // The database's own settings, but on a port nobody listens on yet.
  const unsigned short port = vektest::UnusedLoopbackPort();
  // Has to come after WriteIni, which sets the real port. The same number is given to the relay
  // further down, so the service's settings never change while it runs.
  vek::IniFile(web.path() / "vekweb.ini").WriteInteger("Database", "Port", port);
  KonfigWindow w({{"vekwebservice", {VEK_BINARY_DIR "/bin/vekweb", "--dir", web.path().string()}, 0, false}});
  ASSERT_TRUE(w.Show());
  auto& s = w.start();
  QLabel* line = s.lblVekwebDatenbank;
  s.pnlVekweb.starten->click();
  ASSERT_TRUE(WaitUntil([&] { return StateOf(s, "vekwebservice") == "Gestartet."; }, 10000));
  ASSERT_TRUE(WaitUntil([&] { return line->isVisible(); }, 30000)) << vektest::ReadFile(web.path() / "vekweb.log");
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("Läuft ohne Datenbank. vekweb.log, "))) << line->text().toStdString();
  // Kept now, because the panel drops it once the database is back. It serves below to find the
  // place of the failure in the log.
  const std::string failure = line->toolTip().toStdString();

  const vek::DbSettings server = db.settings();
  // Listens on the port the service has been trying and passes the connection on to the real
  // database server. To the service it looks as if its database had just come up.
  vektest::PeerProcess relay("/usr/bin/python3", {std::string(VEK_SOURCE_DIR) + "/tests/support/tcprelay.py",
                                                  server.host, std::to_string(server.port), std::to_string(port)});
  // A line beginning with "PORT " is the relay's sign that it is ready. Waiting for it keeps the
  // time allowed below from being used up by the start of Python.
  ASSERT_TRUE(relay.WaitForLine([](const std::string& l) { return l.rfind("PORT ", 0) == 0; },
                                std::chrono::seconds(30)));
  // With a try every 5 s, 30 s leave room for about six of them.
  EXPECT_TRUE(WaitUntil([&] { return !line->isVisible(); }, 30000))
      << line->text().toStdString() << "\n" << vektest::ReadFile(web.path() / "vekweb.log");
  // The line must have gone because of the log and not because the service ended.
  EXPECT_EQ(StateOf(s, "vekwebservice"), "Gestartet.");
  // The service said so after the failure the panel showed.
  const std::string log = vektest::ReadFile(web.path() / "vekweb.log");
  const auto failed = log.find(failure);
  // Needed before the next search, which begins at this position. Starting there makes sure that
  // the good news was written after the failure and not before it.
  ASSERT_NE(failed, std::string::npos) << failure;
  EXPECT_NE(log.find(std::string(vek::kDatabaseBackLine), failed), std::string::npos) << log;
  // The text is cleared as well, not just hidden.
  EXPECT_TRUE(line->text().isEmpty());

  // The service is stopped while the relay still runs, so it keeps its database up to the end.
  // Only then is the relay's input closed.
  s.pnlVekweb.beenden->click();
  ASSERT_TRUE(WaitUntil([&] { return StateOf(s, "vekwebservice") == "Beendet."; }, 15000));
  relay.CloseStdin();
}

}  // namespace
