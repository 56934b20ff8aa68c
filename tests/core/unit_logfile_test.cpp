/*
 * Checks the log file writer from the text of a single line up to rotation, repeats, threads and
 * the global service log. Most cases run on a fixture that pairs a temporary folder with a
 * settable clock, so the time stamps and the dates in rotated file names can be compared exactly.
 * A test sets the clock, opens a log, adds lines and then reads the files back from disk, often
 * while the log is still open, which requires a line to have reached the file when Add returns.
 * The clock hook, the log secret and the service log are process-wide, so what a test sets there
 * has to be taken back before the next one.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <set>
#include <thread>
#include <vector>

#include "core/logfile.h"
#include "core/logtext.h"
#include "platform/clock.h"
#include "support/calendar.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using vek::LogRotation;
using vek::TLogFile;
using vektest::ReadFile;
using vektest::TempDir;
using vektest::Tm;

vek::clock::TimePoint At(int y, int mo, int d, int h, int mi, int s) {
  return vek::clock::FromLocalTime(Tm(y, mo, d, h, mi, s));
}

// Splits at CR LF only, so a lone LF stays inside its line. A rest without a line end gets a
// visible mark, which makes a half-written last line fail the comparison instead of passing as a
// whole one.
std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> out;
  const std::string all = ReadFile(file);
  std::size_t pos = 0;
  while (pos < all.size()) {
    const std::size_t end = all.find("\r\n", pos);
    if (end == std::string::npos) {
      out.push_back(all.substr(pos) + "<no line end>");
      break;
    }
    out.push_back(all.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}

// A log in a temporary folder on a fake clock (14.12.2025 11:22:33).
class LogTest : public ::testing::Test {
 protected:
  LogTest() : clock_(At(2025, 12, 14, 11, 22, 33)) { vek::clock::SetNowForTests(clock_.fn()); }
  // The hook reads clock_, so it is removed here, while that member still exists; members are
  // destroyed only after this body has run.
  ~LogTest() override {
    vek::SetServiceLog(nullptr);
    vek::clock::SetNowForTests({});
  }
  fs::path LogPath() const { return dir_.path() / "vekweb.log"; }
  fs::path Old(const char* name) const { return dir_.path() / "Logs" / name; }
  // Bit 1 of the rotation value stands for the daily move and bit 2 for the move at opening. The
  // switches and the folder are set before Open, because Open itself may already rotate an
  // existing file.
  std::unique_ptr<TLogFile> ServiceStyleLog(LogRotation rotation = LogRotation::Both) {
    auto log = std::make_unique<TLogFile>();
    log->SetRotateLogFileDaily((static_cast<int>(rotation) & 1) != 0);
    log->SetRotateLogFileAtStart((static_cast<int>(rotation) & 2) != 0);
    log->SetFolderOldLogFiles(dir_.path() / "Logs");
    log->Open(LogPath(), 7);
    return log;
  }

  TempDir dir_;
  vek::clock::FakeClock clock_;
};

TEST(LogLine, FormatOfEveryLevel) {
  const std::tm t = Tm(2025, 12, 14, 11, 22, 33);
  // Names are padded to nine characters, the length of EMERGENCY, so the text starts in the same
  // column at each level. Levels outside 0 to 9 give a question mark rather than an error.
  const std::pair<int, const char*> cases[] = {
      {0, "EMERGENCY | "}, {1, "ALERT     | "}, {2, "CRITICAL  | "}, {3, "FEHLER    | "},
      {4, "Warnung   | "}, {5, "Hinweis   | "}, {6, "Info      | "}, {7, "Debug     | "},
      {8, "Debug 1   | "}, {9, "Debug 2   | "}, {10, "?         | "}, {-1, "?         | "},
  };
  for (const auto& [level, name] : cases)
    EXPECT_EQ(TLogFile::FormatLine(t, level, "x"), std::string("14.12.25 | 11:22:33 | ") + name + "x")
        << level;
  EXPECT_EQ(TLogFile::FormatLine(t, 5, "VEKweb gestartet."),
            "14.12.25 | 11:22:33 | Hinweis   | VEKweb gestartet.");
  EXPECT_EQ(TLogFile::FormatLine(Tm(2009, 1, 2, 3, 4, 5), 6, ""), "02.01.09 | 03:04:05 | Info      | ");
}

TEST(LogLine, ControlCharactersAreNamed) {
  const std::tm t = Tm(2025, 12, 14, 11, 22, 33);
  const std::string prefix = "14.12.25 | 11:22:33 | Debug     | ";
  EXPECT_EQ(TLogFile::FormatLine(t, 7, "a\r\nb\tc"), prefix + "a<CR><LF>b<HT>c");
  std::string all;
  // Starts at NUL on purpose: the text is taken by its length, so a zero byte in front must not
  // cut it off.
  for (int c = 0; c < 32; ++c) all += static_cast<char>(c);
  EXPECT_EQ(TLogFile::FormatLine(t, 7, all),
            prefix +
                "<NUL><SOH><STX><ETX><EOT><ENQ><ACK><BEL><BS><HT><LF><VT><FF><CR><SO><SI>"
                "<DLE><DC1><DC2><DC3><DC4><NAK><SYN><ETB><CAN><EM><SUB><ESC><FS><GS><RS><US>");
  // The blank, DEL and bytes from 0x80 up pass unchanged. The formatted line is still UTF-8 here;
  // the change to Windows-1252 shows only in the file.
  EXPECT_EQ(TLogFile::FormatLine(t, 7, " \x7F\xC3\xA4"), prefix + " \x7F\xC3\xA4");
}

TEST_F(LogTest, LinesAreWindows1252WithCrLfAndFilteredByLevel) {
  TLogFile log(LogPath(), 7, LogRotation::None);
  EXPECT_TRUE(log.Started());
  // The literal is split before the "e" because a hex escape would otherwise take that letter as
  // another digit. In the file the euro sign becomes the byte 0x80, and the last letter, which
  // Windows-1252 lacks, becomes a question mark.
  log.Add(5, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xC5\x82");  // "Grüße € ł"
  log.Add(8, "nicht");
  log.Add(9, "nicht");
  log.Add(0, "ja\nzwei");
  log.Add(7, "sieben");
  EXPECT_EQ(ReadFile(LogPath()),
            "14.12.25 | 11:22:33 | Hinweis   | Gr\xFC\xDF" "e \x80 ?\r\n"
            "14.12.25 | 11:22:33 | EMERGENCY | ja<LF>zwei\r\n"
            "14.12.25 | 11:22:33 | Debug     | sieben\r\n");
  // The new level acts on the open log at once: 4 is above 3, so the count stays at the three
  // lines written before.
  log.SetLogLevel(3);
  log.Add(4, "weg");
  EXPECT_EQ(Lines(LogPath()).size(), 3u);
}

TEST_F(LogTest, TheSecretIsLeftOutOfEveryLine) {
  TLogFile log(LogPath(), 7, LogRotation::None);
  vek::SetLogSecret("Geheim42");
  // every writer, every letter case, several times in one line
  log.Add(5, "/Geheim42/api/x");
  // Only the word itself is cut out and its surroundings stay: "/geheim42/service.html" becomes
  // "//service.html". The shorter "Geheim4" in the next line is no match and is kept.
  log.Add(0, "GEHEIM42 und geheim42: /geheim42/service.html");
  log.Add(7, "Geheim4 bleibt");
  vek::SetLogSecret("");
  log.Add(7, "Geheim42 wieder");
  EXPECT_EQ(Lines(LogPath()), (std::vector<std::string>{
                                  "14.12.25 | 11:22:33 | Hinweis   | //api/x",
                                  "14.12.25 | 11:22:33 | EMERGENCY |  und : //service.html",
                                  "14.12.25 | 11:22:33 | Debug     | Geheim4 bleibt",
                                  "14.12.25 | 11:22:33 | Debug     | Geheim42 wieder",
                              }));
}

TEST(LogExcerpt, CutAtTheCharacterLimitWithControlCharactersAsBlanks) {
  // 300 characters of two bytes each make 600 bytes. The expected excerpt is therefore twice the
  // limit in bytes, and a cut that counted bytes would come out too short.
  std::string u;
  for (int i = 0; i < 300; ++i) u += "\xC3\xBC";  // "ü" 300 times
  const std::pair<std::string, std::string> cases[] = {
      {"kurz", "kurz"},
      {"a\r\nb\tc", "a  b c"},
      {std::string(1 << 20, 'N'), std::string(vek::kLogExcerptLength, 'N')},
      {u, u.substr(0, 2 * vek::kLogExcerptLength)},  // characters, not bytes
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vek::LogExcerpt(in), out) << in.substr(0, 20);
}

TEST_F(LogTest, DefaultsAndReopenAfterClose) {
  TLogFile log;
  EXPECT_FALSE(log.Started());
  EXPECT_FALSE(log.RotateLogFileDaily());
  EXPECT_TRUE(log.RotateLogFileAtStart());
  EXPECT_EQ(log.LogLevel(), 5);
  EXPECT_TRUE(log.Dateiname().empty());
  EXPECT_TRUE(log.FolderOldLogFiles().empty());
  // Needed for the count at the end: with rotation at opening left on, the reopening would move
  // the file holding "eins" away and only one line would remain.
  log.SetRotateLogFileAtStart(false);
  log.SetDateiname(LogPath());
  log.Add(6, "zu hoch");  // level 5: nothing, and the file is not even opened
  EXPECT_FALSE(log.Started());
  log.Add(5, "eins");     // opens on the first line
  EXPECT_TRUE(log.Started());
  EXPECT_TRUE(log.Close());
  EXPECT_FALSE(log.Started());
  log.Add(5, "zwei");     // reopens and appends
  EXPECT_EQ(Lines(LogPath()).size(), 2u);
}

TEST_F(LogTest, DateinameOnlyWhileClosed) {
  TLogFile log(LogPath(), 7, LogRotation::None);
  try {
    log.SetDateiname(dir_.path() / "other.log");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Eigenschaft kann nur bei geschlossener Log-Datei geändert werden");
  }
  EXPECT_EQ(log.Dateiname(), LogPath());
  // Open with another path is refused in the same way as the setter while the log is open; after
  // Close the name may change.
  EXPECT_THROW(log.Open(dir_.path() / "other.log", 7), std::runtime_error);
  log.Close();
  log.SetDateiname(dir_.path() / "other.log");
  log.Add(0, "x");
  EXPECT_TRUE(fs::exists(dir_.path() / "other.log"));
}

TEST_F(LogTest, OpenErrorsCarryTheirTexts) {
  auto message = [](TLogFile& log) -> std::string {
    try {
      log.Open();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "no exception";
  };
  // A plain file used as a folder in the paths below makes creating the directory fail whatever
  // rights the test runs with.
  dir_.Write("afile", "x");
  TLogFile none;
  EXPECT_EQ(message(none), "Keine Log-Datei vorhanden.");
  TLogFile badFolder;
  badFolder.SetDateiname(dir_.path() / "afile" / "vekweb.log");
  EXPECT_EQ(message(badFolder), "Verzeichnis für die Log-Datei kann nicht erstellt werden.");
  TLogFile badOld;
  badOld.SetDateiname(LogPath());
  badOld.SetFolderOldLogFiles(dir_.path() / "afile" / "Logs");
  EXPECT_EQ(message(badOld), "Verzeichnis für rotierte Log-Dateien kann nicht erstellt werden.");
  EXPECT_FALSE(badOld.Started());
  // Add passes the error on.
  EXPECT_THROW(none.Add(0, "x"), std::runtime_error);
  // This constructor opens at once, so the missing file name raises here and not at the first
  // line.
  EXPECT_THROW(TLogFile(fs::path(), 7, LogRotation::None), std::runtime_error);
}

TEST_F(LogTest, WriteErrorsNeverRaise) {
  // The device /dev/full can be opened, but each write to it reports a full disk. Errors at
  // opening are raised, while a lost line is not, and the log stays open.
  TLogFile log("/dev/full", 7, LogRotation::None);
  EXPECT_NO_THROW(log.Add(0, "verloren"));
  EXPECT_TRUE(log.Started());
}

// A file that can grow only a few bytes more stands for a full disk: the
// write stops within the line.
TEST_F(LogTest, ALineThatDoesNotFitLeavesNothingAndTheNextLineStandsAlone) {
  auto log = ServiceStyleLog(LogRotation::None);
  log->Add(0, "erste Zeile");
  const auto size = static_cast<rlim_t>(fs::file_size(LogPath()));
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Writing past the file size limit sends SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error that the log can handle.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // With room 0 not a single byte fits. With room 12 the write can stop after "14.12.25 | 1", and
  // that piece has to be removed again, or the next line would be joined to it.
  for (rlim_t room : {rlim_t{0}, rlim_t{12}}) {
    rlimit tight = before;
    tight.rlim_cur = size + room;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    log->Add(0, "diese Zeile passt nicht mehr ganz in die Datei");
    // The limit counts for the whole process, so it is lifted before the check that may print.
    // Only the soft limit was lowered, which is why it can be raised again.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    EXPECT_EQ(fs::file_size(LogPath()), size) << "room " << room;
  }
  std::signal(SIGXFSZ, oldHandler);
  log->Add(0, "dritte Zeile");
  const auto lines = Lines(LogPath());
  ASSERT_EQ(lines.size(), 2u) << ReadFile(LogPath());
  EXPECT_EQ(lines[0], "14.12.25 | 11:22:33 | EMERGENCY | erste Zeile");
  EXPECT_EQ(lines[1], "14.12.25 | 11:22:33 | EMERGENCY | dritte Zeile");
}

TEST_F(LogTest, RotationAtOpenUsesTheFirstFreeName) {
  dir_.Write("vekweb.log", "alt\r\n");
  dir_.Write("Logs/vekweb_2025_12_14.lastlog", "vorher\r\n");
  {
    // The block ends the log's life and so closes the file before the files are read and the next
    // start is played.
    auto log = ServiceStyleLog();
    log->Add(5, "neu");
  }
  EXPECT_EQ(ReadFile(Old("vekweb_2025_12_14_#001.lastlog")), "alt\r\n");
  EXPECT_EQ(ReadFile(Old("vekweb_2025_12_14.lastlog")), "vorher\r\n");
  EXPECT_EQ(Lines(LogPath()), (std::vector<std::string>{"14.12.25 | 11:22:33 | Hinweis   | neu"}));
  {
    // Opening alone moves the file. The plain name and #001 are both taken by now, so it goes to
    // #002; rotated files already there are not overwritten.
    auto log = ServiceStyleLog();  // the second start of the day
  }
  EXPECT_EQ(Lines(Old("vekweb_2025_12_14_#002.lastlog")),
            (std::vector<std::string>{"14.12.25 | 11:22:33 | Hinweis   | neu"}));
  EXPECT_TRUE(fs::exists(LogPath()));  // a fresh, empty file
  EXPECT_EQ(ReadFile(LogPath()), "");
}

TEST_F(LogTest, RotationAtOpenBesideTheLogWithoutFolder) {
  dir_.Write("vekweb.log", "alt\r\n");
  TLogFile log(LogPath(), 7, LogRotation::Startup);
  EXPECT_EQ(ReadFile(dir_.path() / "vekweb_2025_12_14.lastlog"), "alt\r\n");
}

TEST_F(LogTest, NoRotationAtOpenWhenSwitchedOff) {
  dir_.Write("vekweb.log", "alt\r\n");
  // The constructor has opened the log on the current day, so the first line sees no change of day
  // and is appended to the old content.
  TLogFile log(LogPath(), 7, LogRotation::Daily);
  log.Add(5, "neu");
  EXPECT_EQ(Lines(LogPath()),
            (std::vector<std::string>{"alt", "14.12.25 | 11:22:33 | Hinweis   | neu"}));
}

TEST_F(LogTest, DailyRotationAtTheFirstLineOfANewDay) {
  // Set before the log is made, so that the log's current day is the 13th when it opens.
  clock_.Set(At(2025, 12, 13, 23, 59, 50));
  auto log = ServiceStyleLog();
  log->Add(5, "am Abend");
  clock_.Set(At(2025, 12, 14, 0, 0, 5));
  log->Add(8, "gefiltert");  // filtered lines do not rotate
  EXPECT_FALSE(fs::exists(Old("vekweb_2025_12_13.log")));
  log->Add(5, "nach Mitternacht");
  EXPECT_EQ(Lines(Old("vekweb_2025_12_13.log")),
            (std::vector<std::string>{"13.12.25 | 23:59:50 | Hinweis   | am Abend"}));
  EXPECT_EQ(Lines(LogPath()),
            (std::vector<std::string>{"14.12.25 | 00:00:05 | Hinweis   | nach Mitternacht"}));
  // The fresh file began after a move, not from a .lastlog rotation.
  EXPECT_FALSE(fs::exists(Old("vekweb_2025_12_14.lastlog")));
  // The next day's file is named after the day before its first line of that day.
  clock_.Set(At(2025, 12, 16, 8, 0, 0));
  log->Add(5, "zwei Tage spaeter");
  // The name comes from the clock, not from the content: the first line on the 16th gives the
  // 15th, although the line inside is dated the 14th.
  EXPECT_EQ(Lines(Old("vekweb_2025_12_15.log")),
            (std::vector<std::string>{"14.12.25 | 00:00:05 | Hinweis   | nach Mitternacht"}));
}

TEST_F(LogTest, DailyTargetTakenSendsTheFileToALastlogName) {
  clock_.Set(At(2025, 12, 13, 22, 0, 0));
  auto log = ServiceStyleLog();
  log->Add(5, "alt");
  dir_.Write("Logs/vekweb_2025_12_13.log", "schon da\r\n");
  clock_.Set(At(2025, 12, 14, 6, 0, 0));
  // The daily name for the 13th is taken, so the file is moved by the rule for rotation at opening
  // instead, under the current date, the 14th. The existing file keeps its content.
  log->Add(5, "neu");
  EXPECT_EQ(ReadFile(Old("vekweb_2025_12_13.log")), "schon da\r\n");
  EXPECT_EQ(Lines(Old("vekweb_2025_12_14.lastlog")),
            (std::vector<std::string>{"13.12.25 | 22:00:00 | Hinweis   | alt"}));
  EXPECT_EQ(Lines(LogPath()), (std::vector<std::string>{"14.12.25 | 06:00:00 | Hinweis   | neu"}));
}

TEST_F(LogTest, DailyTargetTakenWithoutRotationAtOpenKeepsWriting) {
  clock_.Set(At(2025, 12, 13, 22, 0, 0));
  auto log = ServiceStyleLog(LogRotation::Daily);
  log->Add(5, "alt");
  dir_.Write("Logs/vekweb_2025_12_13.log", "schon da\r\n");
  clock_.Set(At(2025, 12, 14, 6, 0, 0));
  log->Add(5, "neu");
  log->Add(5, "noch einer");
  // With rotation at opening off there is no second name to fall back on. The old line and both
  // new ones end up in the same file, so nothing is lost or overwritten.
  EXPECT_EQ(Lines(LogPath()).size(), 3u);
  EXPECT_EQ(ReadFile(Old("vekweb_2025_12_13.log")), "schon da\r\n");
}

TEST_F(LogTest, NeverOpenedDailyLogMovesAnExistingFileFirst) {
  dir_.Write("vekweb.log", "von gestern\r\n");
  TLogFile log;
  log.SetRotateLogFileDaily(true);
  log.SetRotateLogFileAtStart(false);
  log.SetDateiname(LogPath());
  // A log that was never opened treats its first line as the start of a new day. The existing file
  // gets the name of the day before the clock's date, the 13th, and lies beside the log because no
  // folder is set.
  log.Add(5, "erste Zeile");
  EXPECT_EQ(ReadFile(dir_.path() / "vekweb_2025_12_13.log"), "von gestern\r\n");
  EXPECT_EQ(Lines(LogPath()).size(), 1u);
}

TEST_F(LogTest, ALineRepeatedWithinASecondIsWrittenOnceAndThenCounted) {
  TLogFile log(LogPath(), 7, LogRotation::None);
  log.SetCollapseRepeats(true);  // as the service's log
  // The first call is written and 999 are counted; the one after "andere Zeile" makes it 1000, the
  // number in the expected text. Level and text together identify a repeat, and the count line
  // carries the time at which it is written.
  for (int i = 0; i < 1000; ++i) log.Add(0, "Datenbank weg");
  log.Add(5, "andere Zeile");   // another text passes at once
  log.Add(0, "Datenbank weg");  // still within its second: counted
  log.Add(5, "Datenbank weg");  // another level is another line
  clock_.Advance(std::chrono::seconds(1));
  log.Add(5, "danach");         // the second is over: the counts go first
  log.Add(0, "Datenbank weg");  // written again; a new second begins
  log.Add(0, "Datenbank weg");
  log.Close();                  // what is still counted is written at the close
  EXPECT_EQ(ReadFile(LogPath()),
            "14.12.25 | 11:22:33 | EMERGENCY | Datenbank weg\r\n"
            "14.12.25 | 11:22:33 | Hinweis   | andere Zeile\r\n"
            "14.12.25 | 11:22:33 | Hinweis   | Datenbank weg\r\n"
            "14.12.25 | 11:22:34 | EMERGENCY | Meldung 1000x wiederholt: Datenbank weg\r\n"
            "14.12.25 | 11:22:34 | Hinweis   | danach\r\n"
            "14.12.25 | 11:22:34 | EMERGENCY | Datenbank weg\r\n"
            "14.12.25 | 11:22:34 | EMERGENCY | Meldung 1x wiederholt: Datenbank weg\r\n");
}

TEST_F(LogTest, ConcurrentLinesAreNeitherTornNorLost) {
  vek::clock::SetNowForTests({});  // the real clock, read by all threads
  TLogFile log(LogPath(), 7, LogRotation::Both);
  constexpr int kThreads = 8, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i)
        log.Add(i % 8, "Thread " + std::to_string(t) + " Zeile " + std::to_string(i) +
                           std::string(40, 'x'));
    });
  for (auto& th : threads) th.join();
  log.Close();
  const auto lines = Lines(LogPath());
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::set<std::string> seen;
  for (const auto& l : lines) {
    // The part before the text is 34 characters long: date 8, time 8, level 9 and three separators
    // of 3. A shorter line, or one without a separator after the date, was torn.
    ASSERT_EQ(l.size() > 34 ? l.substr(8, 3) : "", " | ") << l;
    const std::size_t at = l.find("Thread ");
    ASSERT_NE(at, std::string::npos) << l;
    ASSERT_EQ(l.substr(l.size() - 40), std::string(40, 'x')) << l;
    // Stored from the thread number on, without time and level, so each entry is unique. As many
    // different entries as lines means that none was written twice, and with the total of 4000
    // that none is missing.
    seen.insert(l.substr(at));
  }
  EXPECT_EQ(seen.size(), lines.size());
}

TEST_F(LogTest, AddlogsyncChoosesTheLevelByTheFirstCharacter) {
  auto log = ServiceStyleLog();
  log->SetLogLevel(7);
  vek::SetServiceLog(log.get());
  EXPECT_EQ(vek::ServiceLog(), log.get());
  // A leading blank selects level 7 and stays in the text, hence the two blanks in the expected
  // line. Other texts, the empty one included, go out at level 0.
  vek::addlogsync(" Detail");
  vek::addlogsync("Fehler bei Test: kaputt");
  vek::addlogsync("");
  log->SetLogLevel(6);
  vek::addlogsync(" wird gefiltert");
  EXPECT_EQ(Lines(LogPath()), (std::vector<std::string>{
                                  "14.12.25 | 11:22:33 | Debug     |  Detail",
                                  "14.12.25 | 11:22:33 | EMERGENCY | Fehler bei Test: kaputt",
                                  "14.12.25 | 11:22:33 | EMERGENCY | ",
                              }));
}

TEST_F(LogTest, AddlogsyncWithoutLogWritesToStderrAndNeverRaises) {
  vek::SetServiceLog(nullptr);
  testing::internal::CaptureStderr();
  vek::addlogsync("ohne Log");
  TLogFile broken;  // no file name: cannot be opened
  // The default level of 5 would drop the line before the log tries to open, and the failure meant
  // here would not occur. At 7 the opening raises, and addlogsync catches that and writes the line
  // to stderr.
  broken.SetLogLevel(7);
  vek::SetServiceLog(&broken);
  EXPECT_NO_THROW(vek::addlogsync(" trotzdem"));
  // The service log is a plain pointer to a local object, so it is cleared before that object goes
  // out of scope.
  vek::SetServiceLog(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "14.12.25 | 11:22:33 | EMERGENCY | ohne Log\n"
            "14.12.25 | 11:22:33 | Debug     |  trotzdem\n");
}

}  // namespace
