// The page "Backup / Restore" with the real MariaDB client tools behind
// recording wrappers: a dump, a dropped table, the restore; the private
// option file; the password never on a command line; cancel and No; a
// failing tool and missing tools reported.
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>

#include <QStandardPaths>

#include "gui_konfigpages.h"
#include "konfig/ufrmbackup.h"

using namespace konfigtest;
using vek::konfig::Tfrmbackup;

namespace {

// Drives the backup page as a user would and checks what it showed, what it wrote and how it
// called the tools. The fixture creates a database user, wrapper scripts in a tool folder and both
// ini files. A test queues its answers in the modal driver first and clicks then, because the
// click returns only after the dialogs and the tool are done. Afterwards it compares the windows
// seen, the dump on disk and the files the wrappers recorded. Some tests put other scripts in
// place of the wrappers to get a hang or a failure.
const std::string kPassword = "p#w\"x y\\z";
const char* const kRestoreNote =
    "Bitte beachten Sie, dass nach dem Einspielen eines Backups einer älteren Version im Anschluss noch die "
    "Anwendung \"dbupdateMDB.exe\" aus dem Verzeichnis des VEK-Servers starten müssen.";

// Gives the permission bits of the file, or 0 when stat fails, so a missing file cannot pass for
// one with mode 0600.
unsigned Mode(const std::filesystem::path& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class KonfigBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Database users belong to the whole server, not to one test database, so the name must differ
    // between processes and tests: process 4711 gets bk4711_1, then bk4711_2.
    user_ = "bk" + std::to_string(getpid()) + "_" + std::to_string(++counter_);
    db_.Exec("CREATE USER '" + user_ + "'@'localhost' IDENTIFIED BY 'p#w\"x y\\\\z'");
    // The dump is made with --databases and so contains CREATE DATABASE and USE; the restore
    // replays these as this user.
    db_.Exec("GRANT ALL PRIVILEGES ON *.* TO '" + user_ + "'@'localhost'");
    // The umlaut shows later whether the character set survives both the dump and the restore.
    db_.Exec("INSERT INTO SCHNITTSTELLE_ROUTE (SCHNITTSTELLEID, QUELLE, ZIEL) VALUES (4, 'ALARM', 'Süd')");
    tools_ = pages_.dir().path() / "tools";
    record_ = pages_.dir().path() / "record";
    std::filesystem::create_directories(record_);
    for (const char* tool : {"mariadb-dump", "mariadb"}) Wrapper(tool);
    pages_.WriteServerIni("[Datenbank]\r\nDBName=" + db_.name() + "\r\nUsername=" + user_ + "\r\nPassword=" + kPassword +
                          "\r\n");
    UseTools(tools_);
  }
  // IF EXISTS lets this pass even when SetUp ended before the user was created.
  void TearDown() override { db_.Exec("DROP USER IF EXISTS '" + user_ + "'@'localhost'"); }

  // A wrapper that records its arguments, the mode and text of its option
  // file, then runs the real tool.
  void Wrapper(const std::string& tool) {
    // The full path of the real tool goes into the script, so the wrapper, which has the same file
    // name, cannot call itself.
    const QString real = QStandardPaths::findExecutable(QString::fromStdString(tool));
    ASSERT_FALSE(real.isEmpty()) << tool;
    const std::string r = record_.string() + "/" + tool;
    // Arguments are appended one per line, so a second run would add to the first, while mode and
    // text are overwritten. The option file is taken from the first argument and copied before the
    // tool starts, because the page deletes it after the run. The exec passes the tool's input,
    // output and exit code straight through to the page.
    pages_.dir().Write("tools/" + tool,
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + r + ".args'; done\n"
                       "f=${1#--defaults-extra-file=}\nstat -c %a \"$f\" > '" + r + ".mode'\ncat \"$f\" > '" + r +
                           ".cnf'\nexec '" + real.toStdString() + "' \"$@\"\n");
    chmod((tools_ / tool).c_str(), 0755);
  }
  void UseTools(const std::filesystem::path& folder) {
    pages_.WriteKonfigIni("[Datenbank-Werkzeuge]\r\nOrdner=" + folder.string() + "\r\nSocket=" + TestDbSocket() + "\r\n");
  }
  // One entry per recorded argument; the tests take an empty result to mean that the wrapper never
  // ran.
  std::vector<std::string> Args(const std::string& tool) const {
    return Lines(vektest::ReadFile(record_ / (tool + ".args")));
  }

  // Static, because googletest makes a new fixture object for each test and the count has to go
  // on.
  static inline int counter_ = 0;
  vektest::TestDatabase db_;
  KonfigPages pages_;
  std::string user_;
  std::filesystem::path tools_, record_;
};

}  // namespace

TEST_F(KonfigBackup, BackupDropRestoreAndTheTableIsBack) {
  ASSERT_FALSE(TestDbSocket().empty());
  Tfrmbackup page(nullptr);
  page.PageShow();
  const auto dump = pages_.dir().path() / "sicherung.sql";
  pages_.modal().Push(ChooseFile(dump.string()));
  page.btnBackup->click();
  EXPECT_EQ(pages_.modal().seen(), (std::vector<std::string>{"Datensicherung erstellen",
                                                             "wait: VEKDatenbank wird gesichert, bitte warten..."}));
  ASSERT_TRUE(std::filesystem::exists(dump));
  // The dump holds the whole database, so only its owner may read it.
  EXPECT_EQ(Mode(dump), 0600u);
  EXPECT_NE(vektest::ReadFile(dump).find("CREATE TABLE `schnittstelle_route`"), std::string::npos);

  const auto args = Args("mariadb-dump");
  ASSERT_EQ(args.size(), 8u);
  // The MariaDB tools accept this option only as the first argument.
  EXPECT_EQ(args[0].rfind("--defaults-extra-file=", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.end()),
            (std::vector<std::string>{"--force", "--opt", "--quote-names", "--default-character-set=utf8mb4",
                                      "--user=" + user_, "--databases", db_.name()}));
  const std::filesystem::path optionFile = args[0].substr(std::string("--defaults-extra-file=").size());
  EXPECT_FALSE(std::filesystem::exists(optionFile));
  EXPECT_EQ(vektest::ReadFile(record_ / "mariadb-dump.mode"), "600\n");
  // The password stands in quotes because # would otherwise begin a comment. Inside them the quote
  // and the backslash are escaped: p#w"x y\z becomes p#w\"x y\\z.
  EXPECT_EQ(vektest::ReadFile(record_ / "mariadb-dump.cnf"),
            "[client]\npassword=\"p#w\\\"x y\\\\z\"\nsocket=\"" + TestDbSocket() + "\"\n");

  // With the table gone, the row checked below can only come from the restore.
  db_.Exec("DROP TABLE SCHNITTSTELLE_ROUTE");
  pages_.modal().Push(ChooseFile(dump.string()));
  pages_.modal().Push(Click(QMessageBox::Yes));
  pages_.modal().Push(Click(QMessageBox::Ok));
  page.btnRestore->click();
  // The first two entries belong to the backup above. The wait window is recorded too but takes no
  // answer from the queue, so three answers serve four entries.
  EXPECT_EQ(std::vector<std::string>(pages_.modal().seen().begin() + 2, pages_.modal().seen().end()),
            (std::vector<std::string>{"Datensicherung wiederherstellen",
                                      "Soll das Backup eingespielt werden?\r\nACHTUNG: Vorhandene Daten in Ihrer "
                                      "aktuellen Datenbank werden damit überschrieben!",
                                      "wait: VEKDatenbank wird aus Backup geladen...", kRestoreNote}));
  EXPECT_EQ(db_.Rows("SELECT SCHNITTSTELLEID, QUELLE, ZIEL FROM SCHNITTSTELLE_ROUTE"),
            (std::vector<std::vector<std::string>>{{"4", "ALARM", "Süd"}}));
  const auto load = Args("mariadb");
  ASSERT_EQ(load.size(), 2u);
  EXPECT_EQ(load[0].rfind("--defaults-extra-file=", 0), 0u);
  // No database is named, since the dump itself selects it with USE.
  EXPECT_EQ(load[1], "--user=" + user_);
  EXPECT_FALSE(std::filesystem::exists(load[0].substr(std::string("--defaults-extra-file=").size())));
  // Looks for the start of the password, which escaping leaves unchanged, so an escaped form would
  // be found as well.
  for (const auto& tool : {"mariadb-dump", "mariadb"})
    for (const auto& a : Args(tool)) EXPECT_EQ(a.find("p#w"), std::string::npos) << a;
}

TEST_F(KonfigBackup, AHangingDumpEndsWithAbbrechenAndLeavesTheOldDump) {
  // A dump tool that writes a part and then hangs, as on a hung server.
  pages_.dir().Write("tools/mariadb-dump", "#!/bin/sh\necho '-- Teil einer Sicherung'\nexec sleep 100000\n");
  chmod((tools_ / "mariadb-dump").c_str(), 0755);
  // "Abbrechen" of the wait window, once it is there and the driver has
  // noted it.
  std::size_t before = 0;  // what the driver had seen when the case began
  // The click on btnBackup blocks until the page is done, so only a timer, running in the event
  // loop of the modal window, can press the button there.
  QTimer press;
  press.setInterval(50);
  QObject::connect(&press, &QTimer::timeout, [this, &before] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != QLatin1String("ToolWaitWindow")) return;
    const auto& seen = pages_.modal().seen();
    // After the first case seen() holds two entries and ends in a wait line, so the size must pass
    // before = 2 until its last entry can belong to the second case.
    if (seen.size() <= before || seen.back().rfind("wait: ", 0) != 0) return;
    if (auto* b = w->findChild<QPushButton*>(QStringLiteral("abbrechen")); b && b->isEnabled()) b->click();
  });
  press.start();
  struct Case {
    const char* folder;
    bool earlierDump;
  };
  // Each case has a folder of its own, so that counting its entries reveals a leftover part under
  // whatever name.
  for (const Case c : {Case{"neu", false}, Case{"alt", true}}) {
    SCOPED_TRACE(c.folder);
    Tfrmbackup page(nullptr);
    page.PageShow();
    const auto dump = pages_.dir().path() / c.folder / "haengt.sql";
    std::filesystem::create_directories(dump.parent_path());
    if (c.earlierDump) pages_.dir().Write(std::string(c.folder) + "/haengt.sql", "-- die Sicherung von gestern\n");
    before = pages_.modal().seen().size();
    pages_.modal().Push(ChooseFile(dump.string()));
    if (c.earlierDump) pages_.modal().Push(Click(QMessageBox::Yes));  // the file dialog's question: replace it
    page.btnBackup->click();
    const std::vector<std::string> seen(pages_.modal().seen().begin() + before, pages_.modal().seen().end());
    // No answer left over means that each expected window really opened, the question about
    // replacing the file included.
    EXPECT_EQ(pages_.modal().pending(), 0u);
    const std::string wait = "wait: VEKDatenbank wird gesichert, bitte warten...";
    if (c.earlierDump) {
      // The file dialog may be counted again after its question; after the
      // wait window nothing is shown (no failure).
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.front(), "Datensicherung erstellen");
      EXPECT_EQ(seen.back(), wait);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), wait), 1);
    } else {
      EXPECT_EQ(seen, (std::vector<std::string>{"Datensicherung erstellen", wait}));
    }
    if (c.earlierDump) {
      EXPECT_EQ(vektest::ReadFile(dump), "-- die Sicherung von gestern\n");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dump.parent_path()), {}), 1)
          << "the part of the cancelled dump is removed";
    } else {
      EXPECT_FALSE(std::filesystem::exists(dump));
      EXPECT_TRUE(std::filesystem::is_empty(dump.parent_path())) << "the part of the cancelled dump is removed";
    }
  }
}

TEST_F(KonfigBackup, AFailedBackupKeepsTheDumpItWasToReplace) {
  // The real tool on a database that does not exist fails after it began.
  pages_.WriteServerIni("[Datenbank]\r\nDBName=gibt_es_nicht_" + user_ + "\r\nUsername=" + user_ +
                        "\r\nPassword=" + kPassword + "\r\n");
  Tfrmbackup page(nullptr);
  page.PageShow();
  const auto dump = pages_.dir().Write("backups/sicherung.sql", "-- die Sicherung von gestern\n");
  pages_.modal().Push(ChooseFile(dump.string()));
  pages_.modal().Push(Click(QMessageBox::Yes));  // the file dialog's question: replace it
  pages_.modal().Push(Click(QMessageBox::Ok));   // the failure
  page.btnBackup->click();
  ASSERT_FALSE(Args("mariadb-dump").empty()) << "the tool ran";
  EXPECT_EQ(pages_.modal().pending(), 0u) << "the failure was shown";
  EXPECT_EQ(vektest::ReadFile(dump), "-- die Sicherung von gestern\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dump.parent_path()), {}), 1)
      << "no file of the failed dump is left";
}

TEST_F(KonfigBackup, CancelOrNoRunsNothing) {
  Tfrmbackup page(nullptr);
  page.PageShow();
  pages_.modal().Push(Cancel());
  page.btnBackup->click();
  const auto dump = pages_.dir().Write("alt.sql", "SELECT 1;\n");
  pages_.modal().Push(Cancel());
  page.btnRestore->click();
  pages_.modal().Push(ChooseFile(dump.string()));
  pages_.modal().Push(Click(QMessageBox::No));
  page.btnRestore->click();
  // One file dialog from the cancelled backup, one from the cancelled restore, then a file dialog
  // and the question answered with No. A wait window or the closing note would make it more than
  // four.
  EXPECT_EQ(pages_.modal().seen().size(), 4u);
  EXPECT_TRUE(Args("mariadb-dump").empty());
  EXPECT_TRUE(Args("mariadb").empty());
}

TEST_F(KonfigBackup, FailingMissingToolsAndAnEmptyPasswordAreReported) {
  Tfrmbackup page(nullptr);
  page.PageShow();
  const auto failing = pages_.dir().path() / "failing";
  for (const char* tool : {"mariadb-dump", "mariadb"}) {
    // Writes to the error output and ends with code 2; both must appear in the page's message.
    // These scripts record nothing.
    pages_.dir().Write(std::string("failing/") + tool,
                       std::string("#!/bin/sh\necho \"") + tool + ": Got error: 1045 Access denied\" >&2\nexit 2\n");
    chmod((failing / tool).c_str(), 0755);
  }
  // The real tools can be found on this machine, yet the page must report them missing: the
  // configured folder alone decides.
  const auto empty = pages_.dir().path() / "leer";
  std::filesystem::create_directories(empty);
  const auto dump = pages_.dir().Write("alt.sql", "SELECT 1;\n");
  struct Case {
    const char* name;
    std::filesystem::path tools;
    std::string password;
    std::string backupMessage;
    std::string restoreMessage;
  } cases[] = {
      {"failing tools", failing, "pw",
       "Das Backup ist fehlgeschlagen (Exit-Code 2):\nmariadb-dump: Got error: 1045 Access denied",
       "Das Einspielen des Backups ist fehlgeschlagen (Exit-Code 2):\nmariadb: Got error: 1045 Access denied"},
      {"no tools", empty, "pw",
       "Keine MariaDB-Installation gefunden: mariadb-dump (oder mysqldump) ist im Ordner " + empty.string() +
           " nicht vorhanden.",
       "Keine MariaDB-Installation gefunden: mariadb (oder mysql) ist im Ordner " + empty.string() + " nicht vorhanden."},
      {"no password", failing, "",
       "Ohne Passwort für den Benutzeraccount ist leider kein Backup über diesen Weg möglich.",
       "Ohne Passwort für den Benutzeraccount ist leider kein Restore über diesen Weg möglich."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UseTools(c.tools);
    pages_.WriteServerIni("[Datenbank]\r\nDBName=" + db_.name() + "\r\nUsername=" + user_ + "\r\nPassword=" +
                          c.password + "\r\n");
    // Shown again after both ini files are written, so that the page works with the values of this
    // case.
    page.PageShow();
    const std::size_t before = pages_.modal().seen().size();
    // A file name per case that does not exist yet, such as "no tools.sql", so the dialog does not
    // ask about replacing it and two answers are enough for the backup.
    pages_.modal().Push(ChooseFile((pages_.dir().path() / (std::string(c.name) + ".sql")).string()));
    pages_.modal().Push(Click(QMessageBox::Ok));
    page.btnBackup->click();
    pages_.modal().Push(ChooseFile(dump.string()));
    // The restore takes four answers: the file, the question, the failure and the closing note,
    // which comes even after a failure.
    pages_.modal().Push(Click(QMessageBox::Yes));
    pages_.modal().Push(Click(QMessageBox::Ok));
    pages_.modal().Push(Click(QMessageBox::Ok));
    page.btnRestore->click();
    std::vector<std::string> shown(pages_.modal().seen().begin() + static_cast<long>(before), pages_.modal().seen().end());
    // Without the wait windows: the failing tools end too fast for them to be seen every time.
    std::erase_if(shown, [](const std::string& s) { return s.rfind("wait: ", 0) == 0; });
    // Backup dialog, its failure, restore dialog, question, failure, note: hence the messages at
    // 1, 4 and 5.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[1], c.backupMessage);
    EXPECT_EQ(shown[4], c.restoreMessage);
    EXPECT_EQ(shown[5], kRestoreNote);
    EXPECT_EQ(pages_.modal().pending(), 0u);
  }
  // Each case points the page to another folder, so the recording wrappers of the fixture must not
  // have run.
  EXPECT_TRUE(Args("mariadb-dump").empty());
}
