// The page "Logfiles" in the main window over the stand-in service manager:
// its list, the opener, the confirmation before pruning and the error of a
// missing log folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QListWidget>
#include <QPushButton>

#include "gui_konfigwindow.h"
#include "konfig/ufrmlogfile.h"

using namespace konfigtest;

namespace {

// Puts a KonfigWindow over one installed central server whose folder is a temporary one. Files go
// into server() before the page is docked, since the page reads its list when it is shown. server_
// has to stay declared above w_: the initialiser of w_ already takes its path, and the folder must
// outlive the window.
class LogPage {
 public:
  // The shell takes --dir and the path as its $0 and $1, so they change nothing in the sleeping
  // process and merely tell the tool the folder. VEKServer.ini is written before Show, so no
  // warning about it gets ahead of the boxes the tests look at.
  LogPage()
      : w_({{"VEKSrv", {"/bin/sh", "-c", "exec sleep 100000", "--dir", server_.path().string()}, 0, false}}) {
    server_.Write("VEKServer.ini", "[Datenbank]\r\n");
  }
  bool Show() { return w_.Show(); }
  // Docks the page without going through the navigation list. Needs Show first, as main()
  // dereferences the window.
  vek::konfig::Tfrmlogfile& Dock() {
    w_.main().dockform(w_.main().forms().logfile);
    return *static_cast<vek::konfig::Tfrmlogfile*>(w_.main().forms().logfile);
  }
  const vektest::TempDir& server() const { return server_; }
  KonfigWindow& window() { return w_; }

 private:
  vektest::TempDir server_;
  KonfigWindow w_;
};

std::vector<std::string> Items(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

TEST(KonfigLogPage, ListsNamesInReadingOrderAndOpensThem) {
  LogPage p;
  for (const char* f : {"Logfiles/zentrale.log", "Logfiles/Alarm.log", "Logfiles/ÄNDERUNGEN.log",
                        "Logfiles/bma.log", "Logfiles/Zusatz.log", "Logfiles/Archiv/alt.log"})
    p.server().Write(f, "x");
  ASSERT_TRUE(p.Show());
  auto& page = p.Dock();
  // Case is ignored and Ä sorts with A: by bytes, Zusatz.log would precede bma.log and
  // ÄNDERUNGEN.log would come last. Archiv/alt.log lies in a subfolder and is left out.
  EXPECT_EQ(Items(page.lb_logs),
            (std::vector<std::string>{"Alarm.log", "ÄNDERUNGEN.log", "bma.log", "zentrale.log", "Zusatz.log"}));
  // Read anew at each show.
  p.server().Write("Logfiles/neu.log", "x");
  page.PageShow();
  EXPECT_EQ(page.lb_logs->count(), 6);

  const std::string folder = p.server().path().string() + "/";
  // neu.log sorts behind bma.log, so row 2 is still bma.log.
  page.lb_logs->setCurrentRow(2);
  QListWidgetItem* item = page.lb_logs->item(2);
  const QPoint at = page.lb_logs->visualItemRect(item).center();
  QTest::mouseClick(page.lb_logs->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(page.lb_logs->viewport(), Qt::LeftButton, {}, at);
  page.btnArchiv->click();
  EXPECT_TRUE(WaitUntil(
      [&] {
        return p.window().Opened() ==
               std::vector<std::string>{folder + "Logfiles/bma.log", folder + "Log_Archiv/"};
      },
      3000))
      << ::testing::PrintToString(p.window().Opened());
}

TEST(KonfigLogPage, PruningAsksFirstAndNoDeletesNothing) {
  LogPage p;
  p.server().Write("Logfiles/VEKServer.log", "x");
  const auto old = p.server().Write("Log_Archiv/2026-01/alt.log", "x");
  // Access and modification time in seconds since 1970: 1000000000 is about 31.7 years after it,
  // far beyond the 30 days.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
  ASSERT_TRUE(p.Show());
  auto& page = p.Dock();

  p.window().AnswerMessages(QMessageBox::No);
  QTest::mouseClick(page.btnLoeschen, Qt::LeftButton);
  ASSERT_EQ(p.window().Messages(), std::vector<std::string>{"Alle Logfiles älter 30 Tage löschen?"});
  EXPECT_TRUE(std::filesystem::exists(old));

  p.window().AnswerMessages(QMessageBox::Yes);
  QTest::mouseClick(page.btnLoeschen, Qt::LeftButton);
  // Messages() still holds the first box, hence two. The month folder stays though its file is
  // gone, and so does the log written just now.
  EXPECT_EQ(p.window().Messages().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_TRUE(std::filesystem::is_directory(old.parent_path()));
  EXPECT_TRUE(std::filesystem::exists(p.server().path() / "Logfiles/VEKServer.log"));
}

TEST(KonfigLogPage, AMissingLogFolderIsReportedAndTheListStaysEmpty) {
  LogPage p;
  ASSERT_TRUE(p.Show());
  auto& m = p.window().main();
  for (int i = 0; i < m.lb1->count(); ++i)
    if (m.lb1->item(i)->text() == QStringLiteral("Logfiles"))
      QTest::mouseClick(m.lb1->viewport(), Qt::LeftButton, {}, m.lb1->visualItemRect(m.lb1->item(i)).center());
  auto& page = *static_cast<vek::konfig::Tfrmlogfile*>(m.forms().logfile);
  EXPECT_EQ(m.dockedform(), &page);
  EXPECT_EQ(page.lb_logs->count(), 0);
  // The folder Logfiles was never written here, so showing the page has to report it.
  ASSERT_TRUE(WaitUntil([&] { return !p.window().Messages().empty(); }, 2000));
  EXPECT_NE(p.window().Messages().front().find("Logfiles"), std::string::npos) << p.window().Messages().front();
  EXPECT_NE(p.window().Messages().front().find("No such file or directory"), std::string::npos);
}

}  // namespace
