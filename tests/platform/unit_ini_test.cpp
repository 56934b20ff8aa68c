/*
 * Runs IniFile against real files in a temporary folder: small texts for reading, then
 * byte-for-byte comparisons of whole files after writing, then saves under other owners, in locked
 * folders and from several threads. Names are matched without regard to A-Z case, and a read that
 * finds nothing gives the caller's default. A write changes one entry and leaves the rest as it
 * was. The file on disk is the state that objects share: two objects on one path see each other's
 * saves, and an object may exist before its file does. Some cases need root and others an ordinary
 * user, so a single run does not cover them all.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "platform/ini.h"
#include "support/skip.h"
#include "support/tempdir.h"

namespace {

using vek::IniFile;
using vektest::ReadFile;
using vektest::TempDir;

// One file text and one lookup in it. An expected "DEF" means that nothing was found, whereas ""
// means that the key is there with an empty value.
struct ReadCase {
  const char* what;
  const char* content;
  const char* section;
  const char* key;
  const char* expected;  // with default "DEF"
};

// The rows pin down the order of the steps: a line is cut at its first "=", both sides are
// trimmed, and only then does a matching pair of quotes come off. That is why the leading blank in
// k=" AND AKTIV=1" survives. A second section of the same name is hidden, even for keys that the
// first one lacks.
TEST(IniRead, TableOfCases) {
  const ReadCase cases[] = {
      {"plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"section and key without case", "[Database]\nHostName=h\n", "DATABASE", "hostname", "h"},
      {"value trimmed of blanks and tabs", "[A]\nk = \t v w \t\n", "A", "k", "v w"},
      {"key trimmed, blanks before it", "[A]\n   k \t= v\n", "A", "k", "v"},
      {"first key wins", "[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"first section wins, later one never read", "[A]\nx=1\n[B]\n[a]\nk=2\n", "A", "k", "DEF"},
      {"key is everything before the first =", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"double quotes stripped", "[A]\nk=\" AND AKTIV=1\"\n", "A", "k", " AND AKTIV=1"},
      {"single quotes stripped", "[A]\nk='x'\n", "A", "k", "x"},
      {"unpaired quote kept", "[A]\nk=\"x\n", "A", "k", "\"x"},
      {"empty value is a value", "[A]\nk=\n", "A", "k", ""},
      {"semicolon comment is no key", "[A]\n;k=1\n", "A", ";k", "DEF"},
      {"hash comment is no key", "[A]\n#k=1\n", "A", "#k", "DEF"},
      {"line without = ignored", "[A]\nk\nk2=v\n", "A", "k", "DEF"},
      {"keys before the first section unread", "k=1\n[A]\n", "A", "k", "DEF"},
      {"section name trimmed", "[ A ]\nk=v\n", "A", "k", "v"},
      {"missing section", "[A]\nk=v\n", "B", "k", "DEF"},
      {"missing key", "[A]\nk=v\n", "A", "x", "DEF"},
      {"key of the next section not found", "[A]\n[B]\nk=v\n", "A", "k", "DEF"},
      {"only A-Z fold: umlauts differ", "[\xC3\x84]\nk=v\n", "\xC3\xA4", "k", "DEF"},
      {"last line without line end", "[A]\nk=v", "A", "k", "v"},
      {"CR LF file", "[A]\r\nk=v \r\n", "A", "k", "v"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Every row writes to the same path, so a read must not answer from the text of the row
    // before.
    const auto file = dir.Write("read.ini", c.content);
    EXPECT_EQ(IniFile(file).ReadString(c.section, c.key, "DEF"), c.expected) << c.what;
  }
}

// The default -99 marks a refused text. The whole value has to be a number, so 12abc is not read
// as 12. Hexadecimal takes 0x or $ after the sign: -$10 is -16. A number too large for long long
// gives the default and is not clamped. The lowest value still has to fit, although its digits
// without the minus sign would overflow.
TEST(IniRead, IntegersAsDelphiReadsThem) {
  const std::pair<const char*, long long> cases[] = {
      {"12", 12},   {" -5 ", -5},  {"+7", 7},        {"0x1F", 31}, {"0X1f", 31},
      {"$1f", 31},  {"-$10", -16}, {"12abc", -99},   {"", -99},    {"0x", -99},
      {"1.5", -99}, {"-", -99},    {"99999999999999999999", -99}, {"ja", -99},
      {"-9223372036854775808", std::numeric_limits<long long>::min()},
  };
  TempDir dir;
  for (const auto& [value, expected] : cases) {
    IniFile ini(dir.Write("int.ini", std::string("[S]\nk=") + value + "\n"));
    EXPECT_EQ(ini.ReadInteger("S", "k", -99), expected) << value;
  }
}

// Numbers other than 0 are true, so 2 is as well. The word "true" is no integer and gives whatever
// default is passed, which is why it is asked with both.
TEST(IniRead, BooleansAreIntegers) {
  TempDir dir;
  IniFile ini(dir.Write("b.ini", "[S]\noff=0\non=1\ntwo=2\nword=true\n"));
  EXPECT_FALSE(ini.ReadBool("S", "off", true));
  EXPECT_TRUE(ini.ReadBool("S", "on", false));
  EXPECT_TRUE(ini.ReadBool("S", "two", false));
  EXPECT_FALSE(ini.ReadBool("S", "word", false));  // not an integer: default
  EXPECT_TRUE(ini.ReadBool("S", "word", true));
  EXPECT_TRUE(ini.ReadBool("S", "missing", true));
}

// The one Boolean rule, with the file's text where it holds no number: the
// same value as ReadBool in every case, for both defaults.
TEST(IniRead, BooleanValuesNameTheTextThatIsNoNumber) {
  TempDir dir;
  // quoted='1' is a number because the quotes come off before the integer is read. In blank=" "
  // the quotes protect the blank from trimming, so the reported text is one blank and not an empty
  // string.
  IniFile ini(dir.Write("b.ini",
                        "[S]\noff=0\non=1\nhex=0x10\nneg=-1\nquoted='1'\nword=ja\nempty=\nblank= \" \"\n"
                        "half=1a\n"));
  struct Case {
    const char* key;
    bool on;                  // with a default of the opposite or any
    const char* notANumber;   // nullptr: a number, or no key
  };
  const Case cases[] = {
      {"off", false, nullptr}, {"on", true, nullptr},  {"hex", true, nullptr}, {"neg", true, nullptr},
      {"quoted", true, nullptr}, {"word", false, "ja"}, {"empty", false, ""},  {"blank", false, " "},
      {"half", false, "1a"},   {"missing", false, nullptr},
  };
  for (const Case& c : cases) {
    for (const bool def : {false, true}) {
      SCOPED_TRACE(std::string(c.key) + (def ? " def on" : " def off"));
      const IniFile::BoolValue v = ini.ReadBoolValue("s", c.key, def);
      // A missing key and a text that is no number both give the default, but only the second
      // reports a text. For "empty" that is an existing empty string, for "missing" there is none,
      // so has_value is compared before the content.
      const bool number = ini.ValueExists("S", c.key) && !c.notANumber;
      EXPECT_EQ(v.value, number ? c.on : def);
      EXPECT_EQ(v.value, ini.ReadBool("S", c.key, def));
      ASSERT_EQ(v.notANumber.has_value(), c.notANumber != nullptr);
      if (c.notANumber) {
        EXPECT_EQ(*v.notANumber, c.notANumber);
      }
    }
  }
}

TEST(IniRead, MissingFileIsEmpty) {
  TempDir dir;
  IniFile ini(dir.path() / "nothing.ini");
  EXPECT_EQ(ini.ReadString("A", "k", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_TRUE(ini.ReadSections().empty());
  // Reading must not create the file.
  EXPECT_FALSE(std::filesystem::exists(ini.path()));
}

TEST(IniRead, SectionsKeysAndValuesInFileOrder) {
  TempDir dir;
  // In Zeta the lines b and a count; ;c is a comment, B repeats b, and nokey has no "=". [ZETA] is
  // the same section again, so it is not listed a second time and its z stays hidden.
  IniFile ini(dir.Write("l.ini",
                        "[Zeta]\nb=2\n;c=3\na = 1\nB=9\nnokey\n[alpha]\n[ZETA]\nz=0\n[Mid]\n"));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
  EXPECT_EQ(ini.ReadSection("zeta"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(ini.ReadSectionValues("ZETA"),
            (std::vector<std::pair<std::string, std::string>>{{"b", "2"}, {"a", "1"}}));
  EXPECT_TRUE(ini.ValueExists("zeta", "A"));
  EXPECT_FALSE(ini.ValueExists("zeta", "z"));  // only in the hidden duplicate
  EXPECT_TRUE(ini.SectionExists("mid"));
  EXPECT_TRUE(ini.ReadSection("Mid").empty());
}

// One object is used throughout, so nothing may be remembered from its first read. The new text
// has the same length as the old one, so the file size alone would not show the change.
TEST(IniRead, EveryReadSeesTheFileAsItIsNow) {
  TempDir dir;
  const auto file = dir.Write("live.ini", "[Rechte]\nexport=0\n");
  IniFile ini(file);
  EXPECT_FALSE(ini.ReadBool("Rechte", "export", true));
  dir.Write("live.ini", "[Rechte]\nexport=1\n");
  EXPECT_TRUE(ini.ReadBool("Rechte", "export", false));
  std::filesystem::remove(file);
  EXPECT_EQ(ini.ReadString("Rechte", "export", "gone"), "gone");
}

TEST(IniWrite, ChangesOnlyTheValueAndKeepsEverythingElse) {
  TempDir dir;
  const std::string before =
      "; Konfiguration\r\n"
      "[Database]\r\n"
      "Hostname = localhost   \r\n"
      "# Kommentar\r\n"
      "User=root\r\n"
      "\r\n"
      "[HTTP-Server]\r\n"
      "Port=443\r\n";
  IniFile ini(dir.Write("vekweb.ini", before));
  // The key's spelling and the blanks around "=" stay as the file has them; the blanks that
  // trailed the old value go with it.
  ini.WriteString("DATABASE", "hostname", "127.0.0.1");
  EXPECT_EQ(ReadFile(ini.path()),
            "; Konfiguration\r\n"
            "[Database]\r\n"
            "Hostname = 127.0.0.1\r\n"
            "# Kommentar\r\n"
            "User=root\r\n"
            "\r\n"
            "[HTTP-Server]\r\n"
            "Port=443\r\n");
  // An existing key is found in any case and keeps its spelling, so PORT changes the line "Port".
  // SSL and SSL-Proxy are new and are added below it with the file's own CR LF, Booleans as 1 and
  // 0.
  ini.WriteInteger("http-server", "PORT", 8443);
  ini.WriteBool("HTTP-Server", "SSL", true);
  ini.WriteBool("HTTP-Server", "SSL-Proxy", false);
  EXPECT_EQ(ini.ReadInteger("HTTP-Server", "Port", 0), 8443);
  EXPECT_EQ(ReadFile(ini.path()),
            "; Konfiguration\r\n"
            "[Database]\r\n"
            "Hostname = 127.0.0.1\r\n"
            "# Kommentar\r\n"
            "User=root\r\n"
            "\r\n"
            "[HTTP-Server]\r\n"
            "Port=8443\r\n"
            "SSL=1\r\n"
            "SSL-Proxy=0\r\n");
}

// The new line goes directly below x=1, ahead of the blank line and the comment. At the very end
// of the section it would stand below "; about B" and look like part of the next one.
TEST(IniWrite, MissingKeyGoesAfterTheLastEntryOfItsSection) {
  TempDir dir;
  IniFile ini(dir.Write("a.ini",
                        "[A]\n"
                        "x=1\n"
                        "\n"
                        "; about B\n"
                        "[B]\n"
                        "y=2\n"));
  ini.WriteString("a", "neu", "wert");
  ini.WriteString("B", "z", "3");
  EXPECT_EQ(ReadFile(ini.path()),
            "[A]\n"
            "x=1\n"
            "neu=wert\n"
            "\n"
            "; about B\n"
            "[B]\n"
            "y=2\n"
            "z=3\n");
}

TEST(IniWrite, NewSectionAtTheEndAndNewFileWithCrLf) {
  TempDir dir;
  // The last line first gets its missing line end, otherwise the new text would be glued to x=1.
  // The file's LF is used, and a blank line sets the new section apart.
  IniFile ini(dir.Write("s.ini", "[A]\nx=1"));  // no line end on the last line
  ini.WriteString("Neu", "k", "v");
  EXPECT_EQ(ReadFile(ini.path()), "[A]\nx=1\n\n[Neu]\nk=v\n");

  // With no file to copy the line ends from, CR LF is used; the first section has no blank line
  // above it.
  IniFile fresh(dir.path() / "fresh.ini");
  fresh.WriteString("S", "a", "1");
  fresh.WriteString("S", "b", "2");
  fresh.WriteString("T", "c", "3");
  EXPECT_EQ(ReadFile(dir.path() / "fresh.ini"), "[S]\r\na=1\r\nb=2\r\n\r\n[T]\r\nc=3\r\n");
}

TEST(IniWrite, Windows1252BytesSurviveAndNewTextIsWrittenInTheSameCodePage) {
  TempDir dir;
  // "; Größe" and "Ort=Lörrach" in Windows-1252, plus the unassigned byte 0x81.
  const std::string before = "; Gr\xF6\xDF" "e \x81\r\n[Ort]\r\nOrt=L\xF6rrach\r\nx=1\r\n";
  // 0xF6 followed by "r" is no valid UTF-8, so the file is read as Windows-1252. Callers still get
  // and pass UTF-8: the euro sign goes in as E2 82 AC and reaches the file as the single byte
  // 0x80. The unassigned 0x81 must come through the round trip unchanged, or saving one key would
  // damage a comment elsewhere.
  IniFile ini(dir.Write("ansi.ini", before));
  EXPECT_EQ(ini.ReadString("Ort", "Ort", ""), "L\xC3\xB6rrach");
  ini.WriteString("Ort", "x", "M\xC3\xBCnchen \xE2\x82\xAC");  // "München €"
  EXPECT_EQ(ReadFile(ini.path()),
            "; Gr\xF6\xDF" "e \x81\r\n[Ort]\r\nOrt=L\xF6rrach\r\nx=M\xFCnchen \x80\r\n");
  EXPECT_EQ(ini.ReadString("Ort", "x", ""), "M\xC3\xBCnchen \xE2\x82\xAC");
}

TEST(IniWrite, Utf8WithBomStaysUtf8WithBom) {
  TempDir dir;
  IniFile ini(dir.Write("bom.ini", "\xEF\xBB\xBF[Wiki]\ndir=C:\\wiki\n"));
  ini.WriteString("Wiki", "titel", "\xC3\x9C" "bersicht");
  // The mark stays once at the start, and the new value is written as UTF-8.
  EXPECT_EQ(ReadFile(ini.path()), "\xEF\xBB\xBF[Wiki]\ndir=C:\\wiki\ntitel=\xC3\x9C" "bersicht\n");
  EXPECT_TRUE(ini.SectionExists("wiki"));  // the mark is not part of the first line
}

TEST(IniWrite, Utf8WithoutBomStaysUtf8) {
  TempDir dir;
  // Without a mark the bytes decide: C3 B6 is valid UTF-8, so the new value goes in as C3 A4 and
  // not as the single byte E4. Mixing the two would make the file unreadable as either.
  IniFile ini(dir.Write("u.ini", "[A]\nname=K\xC3\xB6ln\n"));
  ini.WriteString("A", "b", "\xC3\xA4");
  EXPECT_EQ(ReadFile(ini.path()), "[A]\nname=K\xC3\xB6ln\nb=\xC3\xA4\n");
}

// Bytes of a UTF-16 file with its byte-order mark.
std::string Utf16File(std::u16string_view s, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : s) {
    // U+20AC splits into 0x20 and 0xAC, written as 20 AC in big-endian order and AC 20 in
    // little-endian order. Bytes are appended one by one because ASCII letters have a zero half,
    // which would end a C string.
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

TEST(IniWrite, Utf16FilesKeepTheirByteOrder) {
  TempDir dir;
  IniFile le(dir.Write("le.ini", Utf16File(u"[A]\r\nk=v\r\n[B]\r\n", false)));
  EXPECT_EQ(le.ReadString("a", "K", ""), "v");
  // In UTF-16 this character takes two units, D83D DE92, and each has to be written in the file's
  // byte order; the read below joins them again.
  le.WriteString("A", "k", "w\xF0\x9F\x9A\x92");  // a character outside the BMP
  EXPECT_EQ(ReadFile(le.path()), Utf16File(u"[A]\r\nk=w\U0001F692\r\n[B]\r\n", false));
  EXPECT_EQ(le.ReadString("A", "k", ""), "w\xF0\x9F\x9A\x92");

  IniFile be(dir.Write("be.ini", Utf16File(u"[A]\nk=\u00E4\n", true)));
  EXPECT_EQ(be.ReadString("A", "k", ""), "\xC3\xA4");
  be.WriteString("A", "k", "\xE2\x82\xAC");
  EXPECT_EQ(ReadFile(be.path()), Utf16File(u"[A]\nk=\u20AC\n", true));
}

TEST(IniWrite, ALineBreakInAValueCannotMakeKeysOrSections) {
  TempDir dir;
  IniFile ini(dir.Write("i.ini", "[Rechte]\nexport=0\n"));
  // The value carries a line end, a section header and a key. Afterwards the section must hold
  // just its old key and the new one, with export unchanged.
  ini.WriteString("Rechte", "name", "x\r\n[Rechte]\nexport=1");
  EXPECT_EQ(ini.ReadString("Rechte", "export", ""), "0");
  EXPECT_EQ(ini.ReadSection("Rechte").size(), 2u);
  // Names that the format cannot hold are refused, not altered: "a=b" would be read back as key
  // "a", and "]" would end the section name early. An empty key is refused too.
  EXPECT_THROW(ini.WriteString("Rechte", "a=b", "1"), std::runtime_error);
  EXPECT_THROW(ini.WriteString("x]y", "a", "1"), std::runtime_error);
  EXPECT_THROW(ini.WriteString("S", "", "1"), std::runtime_error);
}

TEST(IniWrite, DeleteKeyAndEraseSectionKeepTheRest) {
  TempDir dir;
  IniFile ini(dir.Write("d.ini", "; top\n[A]\nk=1\nK=2\nm=3\n[B]\nx=1\n[a]\nk=4\n; end\n"));
  // Both k and K go, since removing just the first would bring the hidden second one to light. The
  // later [a] is not touched, as a lookup never reaches it.
  ini.DeleteKey("a", "k");
  EXPECT_EQ(ReadFile(ini.path()), "; top\n[A]\nm=3\n[B]\nx=1\n[a]\nk=4\n; end\n");
  // Here the hidden [a] goes as well, or it would become the visible section once the first is
  // gone. The comment at the end lies inside [a] and goes with it.
  ini.EraseSection("A");
  EXPECT_EQ(ReadFile(ini.path()), "; top\n[B]\nx=1\n");
  EXPECT_FALSE(ini.SectionExists("a"));

  // Removing something from a file that does not exist is no error and does not create the file.
  IniFile none(dir.path() / "none.ini");
  none.DeleteKey("A", "k");
  none.EraseSection("A");
  EXPECT_FALSE(std::filesystem::exists(none.path()));
}

TEST(IniWrite, UnwritableFolderRaises) {
  TempDir dir;
  dir.Write("file", "x");
  // The parent is a regular file, so nothing can be created below it, not even by root; a failed
  // save has to be reported and not passed over in silence.
  IniFile ini(dir.path() / "file" / "x.ini");
  EXPECT_THROW(ini.WriteString("A", "k", "v"), std::runtime_error);
}

// A save by an administrator (root) keeps the file the service's account
// can read: owner, group and mode stay, whoever writes.
TEST(IniWrite, ASaveKeepsOwnerGroupAndModeOfTheFile) {
  if (geteuid() != 0) VEK_SKIP("needs root to hand files to another owner and group");
  TempDir dir;
  const auto file = dir.Write("vekweb.ini", "[Database]\r\nHostname=alt\r\n");
  struct Case {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  // Owner and group are changed separately and together, so keeping one cannot hide the loss of
  // the other. The mode also makes the value differ per round: 0640 is 416 in decimal, so the
  // first one written is "neu416".
  for (const Case c : {Case{65534, 65534, 0640}, Case{0, 65534, 0660}, Case{65534, 0, 0600}}) {
    ASSERT_EQ(chown(file.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    IniFile(file).WriteString("Database", "Hostname", "neu" + std::to_string(c.mode));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(IniFile(file).ReadString("Database", "Hostname", ""), "neu" + std::to_string(c.mode));
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

// The folder takes no new file (root may write anywhere, so this runs as
// another user): the file is rewritten where it stands.
TEST(IniWrite, AFolderThatTakesNoNewFileGetsTheFileWrittenInPlace) {
  if (geteuid() == 0) VEK_SKIP("root writes into any folder");
  TempDir dir;
  const auto folder = dir.path() / "nurlesen";
  const auto file = dir.Write("nurlesen/vekweb.ini", "[Database]\r\nHostname=alt\r\n");
  // Mode 0555 stops new entries in the folder but leaves the existing file writable, so a save by
  // way of a temporary file and a rename cannot work here.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  IniFile(file).WriteString("Database", "Hostname", "neu");
  // Write permission comes back before the check, so that the folder can be emptied again even if
  // the comparison fails.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(ReadFile(file), "[Database]\r\nHostname=neu\r\n");
}

// The result is 0 for a readable file and also for a missing one, which counts as empty; otherwise
// it is the system's error number.
TEST(IniRead, AFileThatCannotBeReadIsToldApart) {
  TempDir dir;
  EXPECT_EQ(vek::UnreadableFile(dir.path() / "fehlt.ini"), 0);
  const auto file = dir.Write("da.ini", "[A]\r\n");
  EXPECT_EQ(vek::UnreadableFile(file), 0);
  if (geteuid() == 0) return;  // root reads every file
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  EXPECT_EQ(vek::UnreadableFile(file), EACCES);
}

// Three readers poll a key that no writer touches, while four writers each count their own key up
// to 50. A save rewrites the whole file, so one that started from an outdated text would put back
// the other writers' older numbers.
TEST(IniConcurrency, ReadersNeverSeeAHalfWrittenFileAndNoWriteIsLost) {
  TempDir dir;
  IniFile ini(dir.Write("c.ini", "[Fix]\nkeep=ja\n[Zaehler]\n"));
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0}, reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r)
    readers.emplace_back([&] {
      // Each thread has its own object, so a lock held inside a single IniFile would not be
      // enough.
      IniFile mine(ini.path());
      while (!stop) {
        // The default shows up if a read meets a file that is cut short, empty or briefly gone.
        if (mine.ReadString("Fix", "keep", "FEHLT") != "ja") ++badReads;
        ++reads;
      }
    });
  std::vector<std::thread> writers;
  constexpr int kWriters = 4, kWrites = 50;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      IniFile mine(ini.path());  // another object on the same file
      for (int i = 1; i <= kWrites; ++i) mine.WriteInteger("Zaehler", "w" + std::to_string(w), i);
    });
  for (auto& t : writers) t.join();
  // The flag is set only after the writers are done, so the readers keep running through all the
  // saves; they are joined before their counters are judged.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_GT(reads.load(), 0);
  for (int w = 0; w < kWriters; ++w)
    EXPECT_EQ(ini.ReadInteger("Zaehler", "w" + std::to_string(w), 0), kWrites) << w;
  EXPECT_EQ(ini.ReadString("Fix", "keep", ""), "ja");
  // No temporary files stay behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
