// VEKsync_Konfig's main window and start page: the connection from section
// Database of vekweb.ini, the message and the end of the program without a
// database, and the two exchange switches of section API.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <fstream>

#include "gui_syncwindow.h"
#include "platform/ini.h"

using namespace synctest;

namespace {

const std::string kNoConnection = "Es konnte keine Verbindung zur Datenbank aufgebaut werden! ";

// The default installation's vekweb.ini (CRLF, BOM) pointing at db.
void InstallVekwebIni(SyncWindow& w, const vektest::TestDatabase& db) {
  std::ifstream in(std::filesystem::path(VEK_SOURCE_DIR) / "install/vekweb.ini", std::ios::binary);
  w.Write("vekweb.ini", std::string(std::istreambuf_iterator<char>(in), {}));
  w.ConnectTo(db);
}

// Replaces the first from after the header [API].
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from, text.find("\r\n[API]\r\n"));
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The lines under the start page; none while it is hidden.
std::vector<std::string> Note(SyncWindow& w) {
  const QLabel* note = w.start().lblHinweis;
  if (!note->isVisible()) return {};
  std::vector<std::string> out;
  for (const QString& line : note->text().split(QLatin1Char('\n'))) out.push_back(line.toStdString());
  return out;
}

void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(12, box->height() / 2)); }

}  // namespace

TEST(SyncStart, WithoutVekwebIniTheDefaultsAreTriedAndTheProgramEnds) {
  SyncWindow w;
  ASSERT_TRUE(w.Show());
  auto& m = w.main();
  QSignalSpy ends(&m, &vek::synckonfig::Tfrmmain::programEnds);
  ASSERT_TRUE(WaitUntil([&] { return !w.Messages().empty(); }, 15000));
  QElapsedTimer sinceMessage;
  sinceMessage.start();

  EXPECT_EQ(m.databaseSettings.host, "127.0.0.1");
  EXPECT_EQ(m.databaseSettings.port, 3306u);
  EXPECT_EQ(m.databaseSettings.database, "VEKdb");
  EXPECT_EQ(m.databaseSettings.user, "root");
  EXPECT_EQ(m.databaseSettings.password, "");
  EXPECT_EQ(m.database, nullptr);
  ASSERT_EQ(w.Messages().size(), 1u);
  EXPECT_TRUE(w.Messages()[0].starts_with(kNoConnection)) << w.Messages()[0];
  EXPECT_GT(w.Messages()[0].size(), kNoConnection.size()) << "the error itself is missing";

  // The start page stands behind the message, both switches off.
  EXPECT_EQ(m.dockedform(), static_cast<vek::desktop::DockPage*>(m.frmstart));
  EXPECT_FALSE(w.start().cbEinsatzdaten->isChecked());
  EXPECT_FALSE(w.start().cbStammdaten->isChecked());

  // 500 ms after the message was closed the program ends, with a failure status.
  ASSERT_TRUE(WaitUntil([&] { return ends.count() > 0; }, 3000));
  EXPECT_GE(sinceMessage.elapsed(), 400);
  EXPECT_EQ(ends.takeFirst().at(0).toInt(), vek::synckonfig::Tfrmmain::kExitNoDatabase);
  EXPECT_NE(vek::synckonfig::Tfrmmain::kExitNoDatabase, 0);
  // Reading creates no file.
  EXPECT_FALSE(std::filesystem::exists(w.File("vekweb.ini")));

  // Until it ends, a column query says that there is no connection and writes nothing.
  w.ClearMessages();
  Press(m.btnStammdaten);
  Press(w.stammdaten().btnFreigabe.at(0));
  ASSERT_TRUE(WaitUntil([&] { return !w.Messages().empty(); }, 3000));
  EXPECT_TRUE(w.Messages()[0].starts_with("Fehler beim Verbindungsversuch zur Datenbank: ")) << w.Messages()[0];
  EXPECT_FALSE(std::filesystem::exists(w.File("stammdatensync.ini")));
}

TEST(SyncStart, WindowToolbarAndDocking) {
  vektest::TestDatabase db({.schema = false});
  SyncWindow w;
  w.ConnectTo(db);
  ASSERT_TRUE(w.Show());
  auto& m = w.main();
  EXPECT_EQ(m.windowTitle().toStdString(), "VEKsync Konfiguration");
  ASSERT_EQ(m.toolbar->count(), 1);
  EXPECT_EQ(m.toolbar->tabText(0).toStdString(), "Start");
  EXPECT_EQ(m.btnGrundkonfiguration->text().toStdString(), " Grundkonfiguration");
  EXPECT_EQ(m.btnEinsatzaustausch->text().toStdString(), " Einsatzaustausch");
  EXPECT_EQ(m.btnStammdaten->text().toStdString(), " Stammdaten");
  EXPECT_NE(m.database, nullptr);
  QTest::qWait(100);
  EXPECT_TRUE(w.Messages().empty());
  EXPECT_FALSE(m.closetimer->isActive());

  using vek::desktop::DockPage;
  struct Case {
    const char* control;
    std::function<void()> use;
    DockPage* page;
  };
  const Case cases[] = {
      {"tool bar Einsatzaustausch", [&] { Press(m.btnEinsatzaustausch); }, m.frmEinsatz},
      {"tool bar Stammdaten", [&] { Press(m.btnStammdaten); }, m.frmStammdaten},
      {"tool bar Grundkonfiguration", [&] { Press(m.btnGrundkonfiguration); }, m.frmstart},
      {"start page Einsatzaustausch", [&] { Press(w.start().btnEinsatzKonfig); }, m.frmEinsatz},
      {"tool bar Grundkonfiguration again", [&] { Press(m.btnGrundkonfiguration); }, m.frmstart},
      {"start page Stammdaten", [&] { Press(w.start().btnStammdatenKonfig); }, m.frmStammdaten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    c.use();
    EXPECT_EQ(m.dockedform(), c.page);
    EXPECT_TRUE(c.page->isVisible());
    EXPECT_EQ(c.page->geometry(), m.dockpanel->rect());
    for (DockPage* other : {static_cast<DockPage*>(m.frmstart), static_cast<DockPage*>(m.frmEinsatz),
                            static_cast<DockPage*>(m.frmStammdaten)})
      if (other != c.page) {
        EXPECT_FALSE(other->isVisible());
      }
  }
  // The page follows the window's size.
  m.resize(m.width() + 120, m.height() + 80);
  QTest::qWait(50);
  EXPECT_EQ(m.frmStammdaten->geometry(), m.dockpanel->rect());
}

TEST(SyncStart, SwitchesShowTheFileAndEachWritesOnlyItsKey) {
  vektest::TestDatabase db({.schema = true, .demo = true});
  struct Case {
    const char* aktiv;
    const char* stammdaten;
    bool aktivOn;
    bool stammdatenOn;
    bool aktivNoNumber;  // named in the line under the page
    bool stammdatenNoNumber;
  };
  const Case cases[] = {
      {"0", "0", false, false, false, false}, {"1", "0", true, false, false, false},
      {"0", "1", false, true, false, false},  {"2", "-1", true, true, false, false},
      {"ja", "", false, false, true, true},   {"1", "an", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Aktiv=") + c.aktiv + " StammDatenSync=" + c.stammdaten);
    SyncWindow w;
    InstallVekwebIni(w, db);
    const std::string installed = w.Read("vekweb.ini");
    const std::string before =
        Replace(Replace(installed, "Aktiv=0", std::string("Aktiv=") + c.aktiv), "StammDatenSync=0",
                std::string("StammDatenSync=") + c.stammdaten);
    w.Write("vekweb.ini", before);
    ASSERT_TRUE(w.Show());
    EXPECT_EQ(w.start().cbEinsatzdaten->isChecked(), c.aktivOn);
    EXPECT_EQ(w.start().cbStammdaten->isChecked(), c.stammdatenOn);
    const std::string aktivLine = std::string("vekweb.ini, [API] Aktiv: „") + c.aktiv +
                                  "“ ist keine Zahl; es gilt die Voreinstellung „aus“, wie hier angezeigt.";
    const std::string stammdatenLine = std::string("vekweb.ini, [API] StammDatenSync: „") + c.stammdaten +
                                       "“ ist keine Zahl; es gilt die Voreinstellung „aus“, wie hier angezeigt.";
    std::vector<std::string> lines;
    if (c.aktivNoNumber) lines.push_back(aktivLine);
    if (c.stammdatenNoNumber) lines.push_back(stammdatenLine);
    EXPECT_EQ(Note(w), lines);

    // The master-data switch writes StammDatenSync and nothing else; the
    // line then says that the web service must be restarted.
    Click(w.start().cbStammdaten);
    EXPECT_EQ(w.start().cbStammdaten->isChecked(), !c.stammdatenOn);
    EXPECT_EQ(w.Read("vekweb.ini"),
              Replace(before, std::string("StammDatenSync=") + c.stammdaten,
                      std::string("StammDatenSync=") + (c.stammdatenOn ? "0" : "1")));
    lines.clear();
    if (c.aktivNoNumber) lines.push_back(aktivLine);
    lines.push_back(kRestart);
    EXPECT_EQ(Note(w), lines);
    const std::string afterFirst = w.Read("vekweb.ini");
    // The operation-data switch writes Aktiv and nothing else.
    Click(w.start().cbEinsatzdaten);
    EXPECT_EQ(w.Read("vekweb.ini"), Replace(afterFirst, std::string("Aktiv=") + c.aktiv,
                                            std::string("Aktiv=") + (c.aktivOn ? "0" : "1")));
    EXPECT_EQ(Note(w), std::vector<std::string>{kRestart});
    EXPECT_TRUE(w.Messages().empty());
  }
}

TEST(SyncStart, MasterDataOnWithOperationDataOffAndEditsMadeMeanwhile) {
  vektest::TestDatabase db({.schema = false});
  SyncWindow w;
  w.ConnectTo(db);
  ASSERT_TRUE(w.Show());
  // No [API] yet: both off; the click adds the one key.
  EXPECT_FALSE(w.start().cbStammdaten->isChecked());
  Click(w.start().cbStammdaten);
  vek::IniFile ini(w.File("vekweb.ini"));
  EXPECT_EQ(ini.ReadString("API", "StammDatenSync", "?"), "1");
  EXPECT_FALSE(ini.ValueExists("API", "Aktiv"));
  // Someone else writes the file meanwhile: the next click keeps that.
  ini.WriteString("API", "Aktiv", "0");
  ini.WriteString("Session", "IPCheck", "1");
  Click(w.start().cbStammdaten);
  EXPECT_EQ(ini.ReadString("API", "StammDatenSync", "?"), "0");
  EXPECT_EQ(ini.ReadString("API", "Aktiv", "?"), "0");
  EXPECT_EQ(ini.ReadString("Session", "IPCheck", "?"), "1");
  EXPECT_NE(ini.ReadString("Database", "Database", ""), "");
  // Docking the start page again reads the file anew.
  ini.WriteString("API", "Aktiv", "1");
  Press(w.main().btnGrundkonfiguration);
  EXPECT_TRUE(w.start().cbEinsatzdaten->isChecked());
}

TEST(SyncStart, AFileThatCannotBeWrittenShowsTheError) {
  SyncWindow w;
  // A folder where vekweb.ini should be: it reads as empty and cannot be
  // replaced (the connection then goes to the defaults and fails first).
  std::filesystem::create_directory(w.File("vekweb.ini"));
  ASSERT_TRUE(w.Show());
  ASSERT_TRUE(WaitUntil([&] { return !w.Messages().empty(); }, 15000));
  w.ClearMessages();
  Click(w.start().cbEinsatzdaten);
  ASSERT_TRUE(WaitUntil([&] { return !w.Messages().empty(); }, 3000));
  EXPECT_NE(w.Messages()[0].find("vekweb.ini"), std::string::npos) << w.Messages()[0];
  // The switch keeps its new look.
  EXPECT_TRUE(w.start().cbEinsatzdaten->isChecked());
}

// An assistive technology toggles a switch through its accessible action
// (no mouse click): the setting is written all the same.
TEST(SyncStart, AnAssistiveToggleWritesTheSetting) {
  vektest::TestDatabase db({.schema = false});
  SyncWindow w;
  w.ConnectTo(db);
  ASSERT_TRUE(w.Show());
  const struct {
    QCheckBox* box;
    const char* key;
  } switches[] = {{w.start().cbStammdaten, "StammDatenSync"}, {w.start().cbEinsatzdaten, "Aktiv"}};
  for (const auto& s : switches) {
    SCOPED_TRACE(s.key);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(s.box);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(s.box->isChecked());
    EXPECT_EQ(vek::IniFile(w.File("vekweb.ini")).ReadString("API", s.key, "?"), "1");
  }
}
