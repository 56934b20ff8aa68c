// The main window of vekkonfig over the stand-in service manager: what it
// offers for the installed services, the docking of pages and the controls
// in its header.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QLabel>
#include <QToolButton>

#include "gui_konfigwindow.h"
#include "konfig/ufrmrestartvekserver.h"

using namespace konfigtest;
using vektest::StandinUnit;

namespace {

// A unit whose folder is given by --dir (as the unit vekweb /INSTALL writes).
StandinUnit WithFolder(const std::string& name, const std::string& folder) {
  // sh -c takes the words after its script as $0, $1 and so on, so --dir and the folder do not
  // reach sleep. They stand in the unit's command just for the tool to read; the folder itself
  // need not exist.
  return {name, {"/bin/sh", "-c", "exec sleep 100000", "--dir", folder}, 0, false};
}

// The entries from top to bottom; the tests compare the order as well as the texts.
std::vector<std::string> NavigationTexts(vek::konfig::Tfrmmain& m) {
  std::vector<std::string> out;
  for (int i = 0; i < m.lb1->count(); ++i) out.push_back(m.lb1->item(i)->text().toStdString());
  return out;
}

// Emitting aboutToShow stands in for opening the menu: the slots that set the entries run, but no
// popup appears that would hold up the test. Entries hidden by those slots are left out.
std::vector<std::string> VisiblePopupEntries(vek::konfig::Tfrmmain& m) {
  emit m.popmenu->aboutToShow();
  std::vector<std::string> out;
  for (QAction* a : m.popmenu->actions())
    if (a->isVisible()) out.push_back(a->text().toStdString());
  return out;
}

// Clicks the middle of the first entry with this text. The click goes to the viewport, because
// that is the widget that receives a list's mouse events and visualItemRect is in its coordinates.
// A missing entry is recorded as a failure but does not end the test, so the checks after the call
// still run.
void ClickEntry(vek::konfig::Tfrmmain& m, const QString& text) {
  for (int i = 0; i < m.lb1->count(); ++i) {
    if (m.lb1->item(i)->text() != text) continue;
    const QRect r = m.lb1->visualItemRect(m.lb1->item(i));
    QTest::mouseClick(m.lb1->viewport(), Qt::LeftButton, {}, r.center());
    return;
  }
  ADD_FAILURE() << "no navigation entry " << text.toStdString();
}

TEST(KonfigMainWindow, OffersWhatFitsTheInstalledServices) {
  struct Case {
    const char* name;
    bool web;
    bool server;
    bool serverIni;
    std::vector<std::string> navigation;
    std::vector<std::string> popup;
    bool warning;
  };
  // The overview entry is there even with nothing installed, and "Backup / Restore" comes with
  // either service. "Logfiles" and "Schnittstellen" need the central server. The third case
  // differs from the last also in lacking VEKServer.ini, which must bring exactly one warning.
  const Case cases[] = {
      {"none installed", false, false, false, {"Übersicht"}, {}, false},
      {"web service only", true, false, false, {"Übersicht", "VEKweb", "Backup / Restore"}, {"VEKweb"}, false},
      {"central server only, no VEKServer.ini", false, true, false,
       {"Übersicht", "VEK-Server", "Schnittstellen", "Logfiles", "Backup / Restore"},
       {"VEK-Server", "QEM-Schnittstelle"}, true},
      {"both", true, true, true,
       {"Übersicht", "VEK-Server", "Schnittstellen", "Logfiles", "VEKweb", "Backup / Restore"},
       {"VEK-Server", "VEKweb", "QEM-Schnittstelle"}, false},
  };
  // Each case gets its own folder and window. The window is destroyed at the end of the round,
  // before the next one is made; that matters because KonfigWindow installs the service control
  // and program folder for the whole process.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vektest::TempDir folders;
    const std::string serverFolder = (folders.path() / "srv").string();
    // Without this the folder srv does not exist at all; the path is still named in the unit and
    // in the warning.
    if (c.serverIni) folders.Write("srv/VEKServer.ini", "[Datenbank]\r\n");
    std::vector<StandinUnit> units;
    if (c.web) units.push_back(WithFolder("vekwebservice", (folders.path() / "web").string()));
    if (c.server) {
      units.push_back(WithFolder("VEKSrv", serverFolder));
      units.push_back(Sleeping("qemsrv"));
    }
    KonfigWindow w(units);
    ASSERT_TRUE(w.Show());
    auto& m = w.main();
    EXPECT_EQ(m.windowTitle().toStdString(), "VEK Konfiguration");
    EXPECT_EQ(m.bvekweb, c.web);
    EXPECT_EQ(m.bvekserver, c.server);
    // qemsrv is installed together with VEKSrv above, so one flag of the case serves for both.
    EXPECT_EQ(m.bqem, c.server);
    EXPECT_FALSE(m.beinsatzserver);
    EXPECT_EQ(NavigationTexts(m), c.navigation);
    EXPECT_EQ(m.lb1->currentRow(), 0);
    EXPECT_EQ(m.dockedform(), static_cast<vek::desktop::DockPage*>(m.forms().start));
    // Stopped services: the start button of each installed pair shows.
    EXPECT_EQ(m.btn_vekweb_start->isVisible(), c.web);
    EXPECT_FALSE(m.btn_vekweb_stop->isVisible());
    EXPECT_EQ(m.btn_server_start->isVisible(), c.server);
    EXPECT_FALSE(m.btn_server_stop->isVisible());
    EXPECT_EQ(VisiblePopupEntries(m), c.popup);
    EXPECT_EQ(w.start().pnlVekweb.frame->isVisible(), c.web);
    EXPECT_EQ(w.start().pnlServer.frame->isVisible(), c.server);
    EXPECT_FALSE(w.start().pnlEinsatzserver.frame->isVisible());
    // The result is not needed, as the checks below decide. With a warning expected this waits up
    // to 3 s for it; otherwise it spends 300 ms giving an unwanted box the time to appear.
    WaitUntil([&] { return !w.Messages().empty(); }, c.warning ? 3000 : 300);
    if (c.warning) {
      // Ends the test on another count, since the next check reads element 0. The message puts a
      // slash behind the folder that the unit's path does not have.
      ASSERT_EQ(w.Messages().size(), 1u);
      EXPECT_EQ(w.Messages()[0],
                "Achtung die Ini-Datei für den VEK-Server (VEKServer.ini) ist im Verzeichnis \"" +
                    serverFolder + "/\" nicht vorhanden.");
    } else {
      EXPECT_TRUE(w.Messages().empty());
    }
  }
}

TEST(KonfigMainWindow, EveryControlForOneServiceTakesTheGuardianFirst) {
  KonfigWindow w({Sleeping("VEKSrv"), Sleeping("vekwebservice"), Sleeping("VEKeinsatzservice"),
                  Sleeping("vekguardian"), Sleeping("qemsrv")});
  ASSERT_TRUE(w.Show());
  auto& m = w.main();
  auto& s = w.start();
  // Finds the row by the service name in column 0. If no row matches, the earlier selection stays.
  auto selectRow = [&](const QString& service) {
    for (int i = 0; i < s.liste->topLevelItemCount(); ++i)
      if (s.liste->topLevelItem(i)->text(0) == service) s.liste->setCurrentItem(s.liste->topLevelItem(i));
  };
  // Chooses the entry as a user would. aboutToShow has to come after the selection, because the
  // two entries are enabled by the state of the selected row: a stopped service offers just
  // Starten, a running one just Beenden.
  auto contextMenu = [&](const QString& service, bool start) {
    selectRow(service);
    emit s.popup->aboutToShow();
    QAction* a = start ? s.mnuStarten : s.mnuBeenden;
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE((start ? s.mnuBeenden : s.mnuStarten)->isEnabled());
    a->trigger();
  };
  struct Case {
    const char* control;
    std::function<void()> use;
    std::vector<std::string> jobs;
  };
  const Case cases[] = {
      {"header VEKweb start", [&] { m.btn_vekweb_start->click(); },
       {"StartUnit vekguardian", "StartUnit vekwebservice"}},
      {"header VEKweb stop", [&] { m.btn_vekweb_stop->click(); },
       {"StopUnit vekguardian", "StopUnit vekwebservice"}},
      {"header VEK-Server start", [&] { m.btn_server_start->click(); },
       {"StartUnit vekguardian", "StartUnit VEKSrv"}},
      {"header VEK-Server stop", [&] { m.btn_server_stop->click(); },
       {"StopUnit vekguardian", "StopUnit VEKSrv"}},
      {"panel VEK-Server Starten", [&] { s.pnlServer.starten->click(); },
       {"StartUnit vekguardian", "StartUnit VEKSrv"}},
      {"panel VEK-Server Beenden", [&] { s.pnlServer.beenden->click(); },
       {"StopUnit vekguardian", "StopUnit VEKSrv"}},
      {"panel VEKweb Starten", [&] { s.pnlVekweb.starten->click(); },
       {"StartUnit vekguardian", "StartUnit vekwebservice"}},
      {"panel VEKweb Beenden", [&] { s.pnlVekweb.beenden->click(); },
       {"StopUnit vekguardian", "StopUnit vekwebservice"}},
      {"panel Einsatzserver Starten", [&] { s.pnlEinsatzserver.starten->click(); },
       {"StartUnit vekguardian", "StartUnit VEKeinsatzservice"}},
      {"panel Einsatzserver Beenden", [&] { s.pnlEinsatzserver.beenden->click(); },
       {"StopUnit vekguardian", "StopUnit VEKeinsatzservice"}},
      {"context menu Starten", [&] { contextMenu("qemsrv", true); },
       {"StartUnit vekguardian", "StartUnit qemsrv"}},
      {"context menu Beenden", [&] {
         // The start in the case before has not reached the row yet, as the list is refreshed by a
         // timer. Without reading the states now, the menu would still go by "Beendet." and keep
         // Beenden disabled.
         s.makeservicestatus();  // the row reads "Gestartet." now
         contextMenu("qemsrv", false);
       },
       {"StopUnit vekguardian", "StopUnit qemsrv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // Drops the jobs of the case before. The comparison follows the click without any waiting, so
    // the control must have asked for both jobs by the time its handler returns.
    w.manager().ClearRecord();
    c.use();
    EXPECT_EQ(w.manager().Jobs(), c.jobs);
  }
}

// Follows the dialog from stop to start by the clock. The guardian is installed, yet no job for it
// is expected: the dialog restarts VEKSrv alone, unlike the controls for one service.
TEST(KonfigMainWindow, TheRestartDialogStopsWaitsAndStartsTheCentralServer) {
  KonfigWindow w({Sleeping("VEKSrv"), Sleeping("vekguardian")});
  // Starts the service from outside the tool, so that the dialog finds a running server to stop.
  w.manager().OutsideStart("VEKSrv");
  ASSERT_TRUE(w.Show());
  auto* dlg = w.main().forms().restart;
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->windowTitle().toStdString(), "VEK-Server wird neu gestartet...");
  EXPECT_EQ(dlg->hint->text().toStdString(),
            "Bitte warten Sie, während der VEK-Server neugestartet wird...");
  EXPECT_EQ(dlg->progress->maximum(), 0);  // running without an end
  w.manager().ClearRecord();
  QElapsedTimer t;
  t.start();
  // open() returns at once, unlike exec(), so the test can look at the first step while the dialog
  // is still up. The stop job must already be recorded then.
  dlg->open();
  EXPECT_EQ(dlg->hint->text().toStdString(), "(1/2) VEK-Server wird beendet...");
  EXPECT_EQ(w.manager().Jobs(), (std::vector<std::string>{"StopUnit VEKSrv"}));
  // At 2.5 s the start must not have been asked for yet. The next wait adds up to 2 s, so the
  // dialog has to be accepted between 3 s and about 4.5 s after opening.
  QTest::qWait(2500);
  EXPECT_EQ(w.manager().Jobs(), (std::vector<std::string>{"StopUnit VEKSrv"}));
  ASSERT_TRUE(WaitUntil([&] { return dlg->result() == QDialog::Accepted; }, 2000));
  EXPECT_GE(t.elapsed(), 3000);
  EXPECT_EQ(dlg->hint->text().toStdString(), "VEK-Server ist gestartet.");
  EXPECT_FALSE(dlg->isVisible());
  EXPECT_EQ(w.manager().Jobs(), (std::vector<std::string>{"StopUnit VEKSrv", "StartUnit VEKSrv"}));
  // A timer still running would carry on the steps behind the closed dialog.
  EXPECT_FALSE(dlg->tmr1->isActive());
}

// A page without content that counts how often it is docked and left. Two of them take the place
// of real pages, so that the calls of the hooks can be checked exactly.
class CountingPage : public vek::desktop::DockPage {
 public:
  using DockPage::DockPage;
  void PageShow() override { ++shows; }
  void PageClose() override { ++closes; }
  int shows = 0;
  int closes = 0;
};

TEST(KonfigMainWindow, DockingRunsTheHooksAndFitsThePanel) {
  KonfigWindow w({Sleeping("VEKSrv")});
  CountingPage* logs = nullptr;
  CountingPage* backup = nullptr;
  // Create is called by hand because Show would make the window with its own pages. The window
  // exists before the callback runs, so w.main() is valid inside it. The dock panel is the parent
  // of both pages and deletes them with itself.
  w.Create([&](vek::konfig::KonfigForms& f) {
    logs = new CountingPage(w.main().dockpanel);
    backup = new CountingPage(w.main().dockpanel);
    f.logfile = logs;
    f.backup = backup;
  });
  ASSERT_TRUE(w.Show());
  auto& m = w.main();

  ClickEntry(m, QStringLiteral("Logfiles"));
  EXPECT_EQ(m.dockedform(), logs);
  EXPECT_EQ(logs->shows, 2);  // docked, then read once more
  EXPECT_EQ(logs->closes, 0);
  EXPECT_FALSE(w.start().isVisible());
  ClickEntry(m, QStringLiteral("Logfiles"));  // chosen again: read again
  // Choosing the docked page again closes it and docks it anew: one more close, and two more shows
  // on top of the first two.
  EXPECT_EQ(logs->shows, 4);
  EXPECT_EQ(logs->closes, 1);
  EXPECT_TRUE(logs->isVisible());

  ClickEntry(m, QStringLiteral("Backup / Restore"));
  // The second close comes from leaving the page for another one.
  EXPECT_EQ(logs->closes, 2);
  EXPECT_FALSE(logs->isVisible());
  EXPECT_EQ(backup->shows, 1);  // only the log page is read twice
  EXPECT_EQ(backup->geometry(), QRect(0, 0, m.dockpanel->width(), m.dockpanel->height()));
  m.resize(m.width() + 150, m.height() + 90);
  // The page follows the panel through events, so the new size is awaited. The whole rectangle is
  // compared afterwards, height included.
  ASSERT_TRUE(WaitUntil([&] { return backup->width() == m.dockpanel->width(); }, 2000));
  EXPECT_EQ(backup->geometry(), QRect(0, 0, m.dockpanel->width(), m.dockpanel->height()));

  // Minimising and restoring are no docking: no hook runs.
  m.showMinimized();
  QTest::qWait(50);
  m.showNormal();
  QTest::qWait(50);
  EXPECT_EQ(backup->shows, 1);
  EXPECT_EQ(backup->closes, 0);

  m.btn_overview->click();
  EXPECT_EQ(m.dockedform(), static_cast<vek::desktop::DockPage*>(m.forms().start));
  // Going back to the overview by its button runs the close hook just as a choice in the list
  // does.
  EXPECT_EQ(backup->closes, 1);
}

// Uses each control and compares the path or address handed to the recording opener. The logs
// themselves are never created, so a control must pass on its path without the file being there.
TEST(KonfigMainWindow, LogFilesHelpAndConfigurationOpenThroughTheOpener) {
  vektest::TempDir folders;
  const std::string web = (folders.path() / "web").string();
  const std::string srv = (folders.path() / "srv").string();
  const std::string einsatz = (folders.path() / "einsatz").string();
  // An empty file is enough to keep the warning about a missing VEKServer.ini away.
  folders.Write("srv/VEKServer.ini", "");
  KonfigWindow w({WithFolder("vekwebservice", web), WithFolder("VEKSrv", srv),
                  WithFolder("VEKeinsatzservice", einsatz), WithFolder("qemsrv", srv),
                  WithFolder("vekbmaservice", srv)},
                 "[Dokumentation]\r\nHost=doku.example.org\r\n");
  ASSERT_TRUE(w.Show());
  auto& m = w.main();
  auto& s = w.start();
  // Emits aboutToShow first, so the entries are up to date when one is triggered by its text.
  auto popupEntry = [&](const char* text) {
    emit m.popmenu->aboutToShow();
    for (QAction* a : m.popmenu->actions())
      if (a->text() == QString::fromUtf8(text)) a->trigger();
  };
  struct Case {
    const char* control;
    std::function<void()> use;
    std::string opened;
  };
  const Case cases[] = {
      {"log VEK-Server", [&] { popupEntry("VEK-Server"); }, srv + "/Logfiles/VEKServer.log"},
      {"log VEKweb", [&] { popupEntry("VEKweb"); }, web + "/vekweb.log"},
      {"log Einsatzserver", [&] { popupEntry("Einsatzserver"); }, einsatz + "/einsatzserver.log"},
      {"log QEM", [&] { popupEntry("QEM-Schnittstelle"); }, srv + "/qem-schnittstelle.log"},
      {"log BMA", [&] { popupEntry("BMA-Server"); }, srv + "/bmasrv.log"},
      {"Hilfe", [&] { m.btn_help->click(); }, "https://doku.example.org/dokuwiki/doku.php?id=start:index"},
      {"Dokumentation öffnen", [&] { s.btnDokumentation->click(); },
       "https://doku.example.org/dokuwiki2023/doku.php?id=allgemein:1schritte"},
      {"Einsatzserver Konfigurieren", [&] { s.pnlEinsatzserver.konfigurieren->click(); },
       einsatz + "/einsatzserver.ini"},
  };
  // The opener's record is never cleared and grows by one line per case, so the expected list
  // grows with it. An extra or repeated opening in an earlier case therefore shows in the next
  // comparison.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    c.use();
    expected.push_back(c.opened);
    // The opener is a program of its own and writes its line some time after the click. Waiting
    // here before the next case also keeps the lines in order.
    EXPECT_TRUE(WaitUntil([&] { return w.Opened() == expected; }, 3000))
        << (w.Opened().empty() ? "" : w.Opened().back());
  }
  EXPECT_TRUE(s.pnlEinsatzserver.frame->isVisible());

  // "Konfigurieren" of the two other panels docks their pages and selects their entries.
  s.pnlServer.konfigurieren->click();
  EXPECT_EQ(m.dockedform(), m.forms().serverkonfig);
  EXPECT_EQ(m.lb1->currentItem()->text().toStdString(), "VEK-Server");
  // Brings the overview back, as the panel clicked next is on that page.
  m.btn_overview->click();
  s.pnlVekweb.konfigurieren->click();
  EXPECT_EQ(m.dockedform(), m.forms().vekwebkonfig);
  EXPECT_EQ(m.lb1->currentItem()->text().toStdString(), "VEKweb");
}

TEST(KonfigMainWindow, WithoutDocumentationHostHelpIsDisabled) {
  // With no ini text given, KonfigWindow writes no vekkonfig.ini, so no documentation host is set.
  // Both ways to the help must then be disabled.
  KonfigWindow w({});
  ASSERT_TRUE(w.Show());
  EXPECT_FALSE(w.main().btn_help->isEnabled());
  EXPECT_FALSE(w.start().btnDokumentation->isEnabled());
}

}  // namespace
