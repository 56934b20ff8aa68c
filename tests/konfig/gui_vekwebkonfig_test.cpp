// The page "VEKweb" over the stand-in service manager, on a real web folder:
// the keys it shows and writes, the save on leaving with the TLS warning and
// compiler.exe, its own start and stop, and the generator run from the page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include "gui_konfigwindow.h"
#include "core/telegramkey.h"
#include "konfig/ufrmvekwebkonfig.h"
#include "platform/ini.h"

using namespace konfigtest;
using vek::konfig::Tfrmvekwebkonfig;

namespace {

// The text must match the page's message to the letter, since Warnings counts only exact matches.
const char* kTlsWarning = "Achtung: Für Ihre Installation von VEKweb ist keine SSL-Verschlüsselung aktiv!";

// The tool over a web service whose folder (given by --dir) holds vekweb.ini
// and a compiler.exe that records each start.
class WebPage {
 public:
  // The shell runs only the text after -c; what follows becomes its positional parameters and has
  // no effect on the sleep. So the service stays up while its command line still carries the --dir
  // from which the page learns the folder.
  explicit WebPage(const std::string& vekwebIni, const std::string& konfigIni = {})
      : w_({{"vekwebservice", {"/bin/sh", "-c", "exec sleep 100000", "--dir", web_.path().string()}, 0, false},
            Sleeping("vekguardian")},
           konfigIni) {
    // An empty text means no vekweb.ini at all, which is a case of its own: the page then shows
    // its default values.
    if (!vekwebIni.empty()) web_.Write("vekweb.ini", vekwebIni);
    // The record lies beside the web folder, not in it, so the folder holds only what belongs
    // there. The folder's own name in the file name keeps the records of different objects apart.
    compilerRecord_ = (web_.path() / ".." / (web_.path().filename().string() + "-compiler.txt")).string();
    // A start without arguments is recorded as "(run)", any other with its arguments, so one line
    // stands for one start and an unexpected argument shows up in the comparison.
    web_.Write("compiler.exe", "#!/bin/sh\n[ $# -eq 0 ] && echo '(run)' >> '" + compilerRecord_ +
                                   "' || echo \"$@\" >> '" + compilerRecord_ + "'\n");
    // Without the execute bit the script could not be started.
    chmod((web_.path() / "compiler.exe").c_str(), 0755);
    // The result is kept because an ASSERT cannot be used in a constructor. Each test checks
    // shown() before it touches the page.
    shown_ = w_.Show();
  }
  // The temporary folder does not contain the record, so it has to be removed here.
  ~WebPage() { std::filesystem::remove(compilerRecord_); }

  bool shown() const { return shown_; }
  // Docking is what shows the page, so its fields are filled from the file by this call. Use
  // page() to reach them without showing it again.
  Tfrmvekwebkonfig& Dock() {
    w_.main().dockform(w_.main().forms().vekwebkonfig);
    return page();
  }
  // Docking another form makes the page save, with the TLS warning and the compiler start that go
  // with it.
  void Leave() { w_.main().dockform(w_.main().forms().start); }
  Tfrmvekwebkonfig& page() { return *static_cast<Tfrmvekwebkonfig*>(w_.main().forms().vekwebkonfig); }
  KonfigWindow& window() { return w_; }
  const vektest::TempDir& web() const { return web_; }
  std::string Ini() const { return web_.Read("vekweb.ini"); }
  std::vector<std::string> CompilerRuns() const { return Lines(vektest::ReadFile(compilerRecord_)); }
  // A comparison yields 0 or 1, so the sum is the number of warnings since the tool was started,
  // not since the last call.
  int Warnings() const {
    int n = 0;
    for (const auto& m : w_.Messages()) n += m == kTlsWarning;
    return n;
  }

 private:
  // Must stay before w_: members are built in the order of their declaration, and w_ needs the
  // path of this folder for the service's command line.
  vektest::TempDir web_;
  KonfigWindow w_;
  std::string compilerRecord_;
  bool shown_ = false;
};

std::vector<std::string> Shown(Tfrmvekwebkonfig& p) {
  // Twelve values in a fixed order, seven texts and then five boxes. A box gives its name when
  // ticked and "-" when not, so a failed comparison shows which one is wrong.
  return {p.edHost->text().toStdString(),       p.edDatenbank->text().toStdString(),
          p.edBenutzer->text().toStdString(),   p.edPasswort->text().toStdString(),
          p.edServerHost->text().toStdString(), p.edServerPort->text().toStdString(),
          p.edPort->text().toStdString(),       p.cbssl->isChecked() ? "ssl" : "-",
          p.cbqem->isChecked() ? "qem" : "-",   p.cbkvk->isChecked() ? "kvk" : "-",
          p.cbentlassen->isChecked() ? "entlassen" : "-", p.cbbagatelle->isChecked() ? "bagatelle" : "-"};
}

TEST(KonfigVekwebPage, ShowsEveryKeyOrItsMissingKeyValue) {
  struct Case {
    const char* name;
    std::string ini;
    std::string konfigIni;
    std::vector<std::string> shown;
  };
  // In the last case the password key is present but empty and is shown empty, although the tool's
  // setting offers one: the setting only stands in for a missing key. "aktiv=5" counts as on, like
  // any of the other numbers here but 0.
  const Case cases[] = {
      {"no file, no password setting", "", "",
       {"localhost", "C:\\Program Files\\VEK\\Server\\VEK.fdb", "SYSDBA", "plovtrenk", "localhost", "2200", "80",
        "-", "-", "-", "entlassen", "bagatelle"}},
      {"password from the tool's setting", "; nur ein Kommentar\r\n", "[VEKweb]\r\nStandardPasswort=Werks-Kennwort\r\n",
       {"localhost", "C:\\Program Files\\VEK\\Server\\VEK.fdb", "SYSDBA", "Werks-Kennwort", "localhost", "2200", "80",
        "-", "-", "-", "entlassen", "bagatelle"}},
      {"every key, names in other letter cases",
       "[DATABASE]\r\nhostname=db.local\r\nDATABASE=VEKdb\r\nuser=vek\r\nPASSWORT=\r\n[vek-server]\r\nHOST=10.0.0.2\r\n"
       "port=2201\r\n[HTTP-SERVER]\r\nport=8443\r\nssl=1\r\n[qem]\r\naktiv=5\r\n[kvk]\r\nAKTIV=1\r\n"
       "[Entlassen]\r\nAktiv=0\r\n[uhs]\r\nbagatelle=0\r\n",
       "[VEKweb]\r\nStandardPasswort=nicht-gezeigt\r\n",
       {"db.local", "VEKdb", "vek", "", "10.0.0.2", "2201", "8443", "ssl", "qem", "kvk", "-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a tool and a folder of its own, so no value is carried over.
    WebPage p(c.ini, c.konfigIni);
    ASSERT_TRUE(p.shown());
    EXPECT_EQ(Shown(p.Dock()), c.shown);
    EXPECT_TRUE(p.page().edPasswort->echoMode() == QLineEdit::Password);
  }
}

// The built-in telegram key is what the service uses without a key of its
// own: the page shows the service's warning exactly then.
TEST(KonfigVekwebPage, TelegramKeyWarningWhileTheBuiltInKeyIsInUse) {
  const struct {
    const char* name;
    std::string ini;
    bool warned;
  } cases[] = {
      {"no key", "[VEK-Server]\r\nHost=10.0.0.2\r\n", true},
      {"an empty key", "[VEK-Server]\r\nSchluessel=\r\n", true},
      {"the built-in key written out", "[vek-server]\r\nschluessel=" + std::string(vek::kDefaultTelegramKey) + "\r\n",
       true},
      {"a key of its own", "[VEK-Server]\r\nSchluessel=0123456789abcdefghijklmnopqrstuvwxyz0123456789ab\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebPage p(c.ini);
    ASSERT_TRUE(p.shown());
    Tfrmvekwebkonfig& page = p.Dock();
    // isHidden tells the state of the label itself, whatever the windows around it do.
    EXPECT_EQ(!page.lblSchluessel->isHidden(), c.warned);
    // The text is checked in every case, also where the label is hidden.
    EXPECT_EQ(page.lblSchluessel->text().toStdString(), std::string(vek::kDefaultTelegramKeyWarning));
  }
}

// A Boolean that is no number counts as its default, as the web service
// reads it: the page shows the default and names the value under the page;
// after "Speichern" the line says that the web service must be restarted.
TEST(KonfigVekwebPage, AValueThatIsNoNumberShowsItsDefaultAndIsNamed) {
  // SSL-Proxy=1 keeps the TLS warning away, so the check at the end can demand that no message
  // came at all. "Aktiv=1" under [KVK] is a number and must not be named.
  WebPage p("[http-Server]\r\nSSL=ja\r\nSSL-Proxy=1\r\n[KVK]\r\nAktiv=1\r\n[Entlassen]\r\nAktiv=nein\r\n");
  ASSERT_TRUE(p.shown());
  auto& page = p.Dock();
  EXPECT_EQ(Shown(page), (std::vector<std::string>{"localhost", "C:\\Program Files\\VEK\\Server\\VEK.fdb", "SYSDBA",
                                                   "plovtrenk", "localhost", "2200", "80", "-", "-", "kvk",
                                                   "entlassen", "bagatelle"}));
  // The two defaults differ: SSL falls back to off, Entlassen to on. Each line must name the one
  // that applies and agree with the box shown.
  const std::string ssl =
      "vekweb.ini, [http-Server] SSL: „ja“ ist keine Zahl; es gilt die Voreinstellung „aus“, wie hier angezeigt.";
  const std::string entlassen =
      "vekweb.ini, [Entlassen] Aktiv: „nein“ ist keine Zahl; es gilt die Voreinstellung „ein“, wie hier angezeigt.";
  EXPECT_TRUE(page.lblHinweis->isVisible());
  EXPECT_EQ(page.lblHinweis->text().toStdString(), ssl + "\n" + entlassen);
  // The save writes the box as shown, which turns "ja" into 0. That removes the first line of the
  // note, while "nein" stays in the file and is still named.
  page.btnSpeichern->click();
  // SSL now holds a number; Entlassen is not the save's key.
  EXPECT_EQ(vek::IniFile(p.web().path() / "vekweb.ini").ReadString("http-Server", "SSL", "?"), "0");
  EXPECT_EQ(page.lblHinweis->text().toStdString(),
            entlassen + "\nDer Webdienst VEKweb liest diese Einstellungen nur beim Start: Die Änderung wird erst "
                        "wirksam, wenn der Dienst neu gestartet wird.");
  // The text after << is evaluated only when the check fails, and then there is an element 0.
  EXPECT_TRUE(p.window().Messages().empty()) << p.window().Messages()[0];
}

TEST(KonfigVekwebPage, LeavingSavesOnlyItsLinesWarnsAndStartsTheCompiler) {
  // The file mixes spellings on purpose: a lower-case section, "USER", blanks around one equals
  // sign, comments, foreign keys and a section of its own. [QEM] is missing and has to be added by
  // the save.
  const std::string before =
      "; Einstellungen\r\n[database]\r\nHostname = alt\r\nPort=3306\r\nDatabase=VEKdb\r\nUSER=root\r\n"
      "; Kennwort folgt\r\nPasswort=\r\n\r\n[VEK-Server]\r\nHost=127.0.0.1\r\nPort=2200\r\n\r\n"
      "[HTTP-Server]\r\nPort=8080\r\nSSL=0\r\nSSL-Proxy=0\r\nDomain=x\r\n\r\n[Eigenes]\r\nunbekannt=1\r\n";
  WebPage p(before);
  ASSERT_TRUE(p.shown());
  auto& page = p.Dock();
  page.edHost->setText(QStringLiteral("dbserver"));
  page.edBenutzer->setText(QStringLiteral("vekuser"));
  // The umlaut shows that the text is written in the file's encoding as the test reads it back.
  page.edPasswort->setText(QStringLiteral("geheim ä"));
  page.cbqem->setChecked(true);
  // The status is polled only while the page is shown; leaving it stops the timer.
  EXPECT_TRUE(page.statustimer->isActive());
  EXPECT_EQ(p.Ini(), before) << "showing writes nothing";
  p.Leave();
  EXPECT_FALSE(page.statustimer->isActive());
  // Values in place under the file's own spelling; the new section at the end.
  EXPECT_EQ(p.Ini(),
            "; Einstellungen\r\n[database]\r\nHostname = dbserver\r\nPort=3306\r\nDatabase=VEKdb\r\nUSER=vekuser\r\n"
            "; Kennwort folgt\r\nPasswort=geheim ä\r\n\r\n[VEK-Server]\r\nHost=127.0.0.1\r\nPort=2200\r\n\r\n"
            "[HTTP-Server]\r\nPort=8080\r\nSSL=0\r\nSSL-Proxy=0\r\nDomain=x\r\n\r\n[Eigenes]\r\nunbekannt=1\r\n"
            "\r\n[QEM]\r\nAktiv=1\r\n");
  // The box is off and SSL-Proxy is 0, so neither way of encryption is on and the warning comes
  // once.
  EXPECT_EQ(p.Warnings(), 1);
  // The compiler is a process of its own, so its record may appear after the page has been left.
  EXPECT_TRUE(WaitUntil([&] { return p.CompilerRuns() == std::vector<std::string>{"(run)"}; }, 3000));
}

TEST(KonfigVekwebPage, MissingKeysAreWrittenWithTheShownValues) {
  // The password from the tool's setting is only shown at first; the save then writes it into
  // vekweb.ini like the other values.
  WebPage p("", "[VEKweb]\r\nStandardPasswort=Werks-Kennwort\r\n");
  ASSERT_TRUE(p.shown());
  p.Dock().btnSpeichern->click();
  // Nine keys in four sections. The boxes for the card reader, Entlassen and Bagatelle are not
  // part of this save, so their sections do not appear.
  EXPECT_EQ(p.Ini(),
            "[Database]\r\nHostname=localhost\r\nDatabase=C:\\Program Files\\VEK\\Server\\VEK.fdb\r\nuser=SYSDBA\r\n"
            "Passwort=Werks-Kennwort\r\n\r\n[VEK-Server]\r\nHost=localhost\r\nPort=2200\r\n\r\n"
            "[http-Server]\r\nPort=80\r\nSSL=0\r\n\r\n[QEM]\r\nAktiv=0\r\n");
}

TEST(KonfigVekwebPage, TlsWarningOnlyWithoutBothAndTheCompilerOncePerSave) {
  struct Case {
    bool ssl;
    const char* proxy;  // SSL-Proxy line, or none
    int warnings;
  };
  // The warning needs both to be off. "SSL-Proxy=0" counts as off like a missing line, while 7
  // counts as on, and the lower-case name is found too.
  const Case cases[] = {{false, nullptr, 1}, {false, "SSL-Proxy=0", 1}, {false, "SSL-Proxy=1", 0},
                        {true, nullptr, 0},  {true, "SSL-Proxy=1", 0},  {false, "ssl-proxy=7", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ssl ? "box on, " : "box off, ") + (c.proxy ? c.proxy : "no SSL-Proxy"));
    WebPage p(std::string("[HTTP-Server]\r\nPort=443\r\n") + (c.proxy ? std::string(c.proxy) + "\r\n" : ""));
    ASSERT_TRUE(p.shown());
    auto& page = p.Dock();
    page.cbssl->setChecked(c.ssl);
    page.btnSpeichern->click();
    // Nothing has changed since the first click, yet it is a full save with its own warning and
    // compiler start. With the one on leaving that makes three.
    page.btnSpeichern->click();
    p.Leave();
    EXPECT_EQ(p.Warnings(), 3 * c.warnings);
    // Waits for the number first, because the three processes finish in their own time; the
    // content is compared afterwards.
    EXPECT_TRUE(WaitUntil([&] { return p.CompilerRuns().size() == 3; }, 3000)) << p.CompilerRuns().size();
    EXPECT_EQ(p.CompilerRuns(), (std::vector<std::string>(3, "(run)")));
  }
}

TEST(KonfigVekwebPage, StartAndStopLeaveTheGuardianAlone) {
  WebPage p("[HTTP-Server]\r\nSSL=1\r\n");
  ASSERT_TRUE(p.shown());
  auto& page = p.Dock();
  auto& manager = p.window().manager();
  EXPECT_EQ(page.lblStatus->text().toStdString(), "VEKweb ist beendet.");
  EXPECT_TRUE(page.btnStarten->isVisible());
  EXPECT_FALSE(page.btnBeenden->isVisible());
  // Drops the jobs recorded while the tool was starting, so that the list at the end holds just
  // the two clicks.
  manager.ClearRecord();
  page.btnStarten->click();
  // The label follows the state of the service, not the click, so the change has to be awaited.
  EXPECT_TRUE(WaitUntil([&] { return page.lblStatus->text() == QStringLiteral("VEKweb ist gestartet."); }, 2500));
  EXPECT_TRUE(page.btnBeenden->isVisible());
  EXPECT_FALSE(page.btnStarten->isVisible());
  page.btnBeenden->click();
  EXPECT_TRUE(WaitUntil([&] { return page.lblStatus->text() == QStringLiteral("VEKweb ist beendet."); }, 2500));
  // The complete list of jobs: a start or stop of vekguardian would appear here as a third entry.
  EXPECT_EQ(manager.Jobs(), (std::vector<std::string>{"StartUnit vekwebservice", "StopUnit vekwebservice"}));
}

// Templates of a web folder for the generator buttons of the page.
void WriteTemplates(const vektest::TempDir& web) {
  // A block between {name} and {/name} stays or goes with its mark, and of the numbered blocks one
  // is chosen. With "Einsätze" on, "BMA-Alarme" off and choice 1 this gives "E[1]".
  web.Write("html/start.htm.tpl", "{Einsätze}E{/Einsätze}{BMA-Alarme}B{/BMA-Alarme}[{1}1{/1}{2}2{/2}{3}3{/3}]");
  web.Write("html/master_uhs.htm.tpl", "{Helfererfassung}H{/Helfererfassung}");
  web.Write("html/uhs/editpat.htm.tpl",
            "{Diagnose unter Name}N{/Diagnose unter Name}{Bereich Diagnose / Maßnahmen}D{/Bereich Diagnose / Maßnahmen}");
  // The bar after the block remains when the block is dropped, so a written page can be told from
  // an empty or missing one.
  web.Write("html/uhs/patnew.htm.tpl", "{Diagnose unter Name}N{/Diagnose unter Name}|");
  // These three have no template: the generator reads and rewrites the page itself, so it must
  // exist before the run.
  web.Write("html/uhs/entlassfenster.htm", "-");
  web.Write("html/uhs/listeuhs.htm", "-");
  web.Write("html/uhs/uhs_belegung.htm", "-");
}

void Check(QListWidget* list, const QString& text, bool on) {
  // The text has to occur exactly once; first() on an empty result would be invalid.
  const auto found = list->findItems(text, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << text.toStdString();
  found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

TEST(KonfigVekwebPage, GeneratorMarksResetAtEachShowButTheStartChoice) {
  WebPage p("[HTTP-Server]\r\nSSL=1\r\n");
  ASSERT_TRUE(p.shown());
  WriteTemplates(p.web());
  auto& page = p.Dock();
  EXPECT_FALSE(page.panel->isVisible());
  page.btnDarstellung->click();
  EXPECT_TRUE(page.panel->isVisible());
  // Run with the marks of the show: "Einsätze" on, "BMA-Alarme" off, choice 1.
  page.btnStartseite->click();
  EXPECT_EQ(p.web().Read("html/start.htm"), "E[1]");
  Check(page.btnstart, QStringLiteral("Einsätze"), false);
  Check(page.btnstart, QStringLiteral("BMA-Alarme"), true);
  // The index counts from 0, the blocks from 1: index 1 keeps block 2.
  page.cbstart->setCurrentIndex(1);
  page.btnStartseite->click();
  EXPECT_EQ(p.web().Read("html/start.htm"), "B[2]");
  // Shown again: the marked entries are reset, the others and the choice stay.
  p.Leave();
  p.Dock();
  page.btnStartseite->click();
  // "Einsätze", marked by default, is on again, "BMA-Alarme" keeps the tick given by hand, and the
  // choice is still the second: hence "EB[2]".
  EXPECT_EQ(p.web().Read("html/start.htm"), "EB[2]");
  page.btnZurueck->click();
  EXPECT_FALSE(page.panel->isVisible());
  // Leaving the page did save the ini, but the card reader key belongs to the other run and is
  // still absent.
  EXPECT_EQ(p.Ini().find("KVK"), std::string::npos) << "the start page stores no setting";
}

TEST(KonfigVekwebPage, UhsRunShowsTheDiagnosisClashAndWritesTheCardReaderKeyLast) {
  WebPage p("[HTTP-Server]\r\nSSL=1\r\n[KVK]\r\nAktiv=0\r\n");
  ASSERT_TRUE(p.shown());
  WriteTemplates(p.web());
  auto& page = p.Dock();
  // "Bereich Diagnose / Maßnahmen" is on by default, so this tick creates the clash.
  Check(page.uhselemente, QStringLiteral("Diagnose unter Name"), true);
  page.cbkvk->setChecked(true);
  page.btnUhs->click();
  ASSERT_EQ(p.window().Messages().size(), 1u);
  EXPECT_EQ(p.window().Messages()[0],
            "<Diagnose unter Name> kann nicht aktiviert werden, wenn der Bereich \"Diagnose / Maßnahme\" "
            "eingeblendet ist.");
  // The clash does not stop the run: "Diagnose unter Name" is dropped in both pages, the area
  // stays, and the tick is taken back in the list.
  EXPECT_EQ(p.web().Read("html/uhs/editpat.htm"), "D");
  EXPECT_EQ(p.web().Read("html/uhs/patnew.htm"), "|");
  EXPECT_EQ(page.uhselemente->findItems(QStringLiteral("Diagnose unter Name"), Qt::MatchExactly)
                .first()->checkState(), Qt::Unchecked);
  // The key went from 0 to 1 without a click on "Speichern": the run itself stores it.
  EXPECT_NE(p.Ini().find("[KVK]\r\nAktiv=1\r\n"), std::string::npos) << p.Ini();

  // A missing template stops the run: the card reader key stays as it is.
  std::filesystem::remove(p.web().path() / "html/uhs/patnew.htm.tpl");
  page.cbkvk->setChecked(false);
  // Opens the panel so that the button is on screen for the mouse click below; a call of click()
  // as above would not need that.
  page.btnDarstellung->click();
  // Through the event loop, as a user's click: the error comes as the
  // program's error message.
  QTest::mouseClick(page.btnUhs, Qt::LeftButton);
  // The clash from the first run is still counted, so the error is the second message.
  ASSERT_EQ(p.window().Messages().size(), 2u);
  EXPECT_NE(p.window().Messages()[1].find("patnew.htm.tpl"), std::string::npos) << p.window().Messages()[1];
  // Still 1 although the box is now off: the key is written only after the pages, and this run did
  // not get that far.
  EXPECT_NE(p.Ini().find("[KVK]\r\nAktiv=1\r\n"), std::string::npos) << p.Ini();
}

}  // namespace

namespace {

// The generator's templates and pages of the default installation; the
// pages it rewrites in place come out unchanged.
const char* kGenerated[] = {"html/start.htm", "html/master_uhs.htm", "html/uhs/editpat.htm", "html/uhs/patnew.htm",
                            "html/elw/elweinsatz.htm"};
// For these no .tpl is copied, only the page itself.
const char* kInPlace[] = {"html/uhs/entlassfenster.htm", "html/uhs/listeuhs.htm", "html/uhs/uhs_belegung.htm"};

TEST(KonfigVekwebPage, DefaultMarksWriteTheShippedPages) {
  const std::filesystem::path install = std::filesystem::path(VEK_SOURCE_DIR) / "install";
  // Starts from the shipped settings too, so the pages are compared under the conditions of a
  // default installation.
  WebPage p(vektest::ReadFile(install / "vekweb.ini"));
  ASSERT_TRUE(p.shown());
  for (const char* page : kGenerated) {
    // The web folder starts without subfolders, and copy_file does not create them.
    std::filesystem::create_directories((p.web().path() / page).parent_path());
    std::filesystem::copy_file(install / (std::string(page) + ".tpl"),
                               p.web().path() / (std::string(page) + ".tpl"));
  }
  // Relies on the loop above: html/uhs exists only because templates were copied there first.
  for (const char* page : kInPlace) std::filesystem::copy_file(install / page, p.web().path() / page);
  auto& page = p.Dock();
  page.btnDarstellung->click();
  page.btnStartseite->click();
  page.btnUhs->click();
  page.btnElw->click();
  // No message may come, neither a clash between the default marks nor a missing template.
  EXPECT_EQ(p.window().Messages(), std::vector<std::string>{});
  std::vector<const char*> pages(std::begin(kGenerated), std::end(kGenerated));
  pages.insert(pages.end(), std::begin(kInPlace), std::end(kInPlace));
  // Both lists are compared byte for byte. EXPECT_TRUE keeps a failure to the name of the page
  // instead of printing two whole pages.
  for (const char* name : pages)
    EXPECT_TRUE(p.web().Read(name) == vektest::ReadFile(install / name)) << name << " differs from the shipped page";
}

}  // namespace
