// Files kept in memory (folder listings of the case-blind lookup, INI files)
// must never hide a change on disk: files edited in place with the same size,
// replaced, removed, or folders that gain an entry, both right after they
// were written and once they have settled long enough to be kept.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/paths_filecache.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using vek::IniFile;
using vek::paths::ResolveNoCase;
using vektest::TempDir;

// Rewrites a file in place (same inode), as an editor saving over it does.
void Overwrite(const fs::path& file, const std::string& bytes) {
  FILE* f = std::fopen(file.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2300)); }

TEST(FileCache, StampsTellChangesAndFreshFilesAreNotSettled) {
  TempDir dir;
  const auto file = dir.Write("a.txt", "eins");
  const auto first = vek::paths::StampOf(file);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->regular);
  EXPECT_FALSE(first->settled);
  EXPECT_TRUE(vek::paths::StampOf(dir.path())->directory);
  EXPECT_FALSE(vek::paths::StampOf(dir.path() / "fehlt"));
  Overwrite(file, "eins und zwei");
  EXPECT_FALSE(vek::paths::StampOf(file)->SameAs(*first));

  // An unsettled stamp is not kept; a kept value is only given for its stamp.
  vek::paths::StampedCache<std::string> cache(2, 100);
  cache.Store("a", *first, std::make_shared<const std::string>("x"), 1);
  EXPECT_EQ(cache.Find("a", *first), nullptr);
  vek::paths::FileStamp settled = *first;
  settled.settled = true;
  cache.Store("a", settled, std::make_shared<const std::string>("x"), 1);
  ASSERT_NE(cache.Find("a", *first), nullptr);
  EXPECT_EQ(*cache.Find("a", *first), "x");
  vek::paths::FileStamp other = settled;
  other.changed += 1;
  EXPECT_EQ(cache.Find("a", other), nullptr);
  cache.Store("big", settled, std::make_shared<const std::string>("y"), 101);  // larger than the cache
  EXPECT_EQ(cache.Find("big", settled), nullptr);
  cache.Store("b", settled, std::make_shared<const std::string>("b"), 1);
  cache.Store("c", settled, std::make_shared<const std::string>("c"), 1);  // over the bound
  EXPECT_NE(cache.Find("c", settled), nullptr);
}

TEST(FileCache, EveryReadSeesTheDiskBeforeAndAfterTheFilesSettle) {
  TempDir dir;
  const fs::path base = dir.path() / "html";
  dir.Write("html/Lage/Karte.htm", "k");
  const auto ini = dir.Write("vekweb.ini", "[HTTP-Server]\r\nSSL=0\r\nPort=8080\r\n");
  const auto other = dir.Write("zweite.ini", "[A]\r\nx=alt\r\n");

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "fresh files" : "settled files");
    if (pass == 1) {
      // Reads that may now be kept, then changes of the same size.
      Overwrite(ini, "[HTTP-Server]\r\nSSL=0\r\nPort=8080\r\n");
      Overwrite(other, "[A]\r\nx=alt\r\n");
      Settle();
    }
    EXPECT_EQ(ResolveNoCase(base, "lage/karte.htm"), base / "Lage" / "Karte.htm");
    EXPECT_FALSE(IniFile(ini).ReadBool("HTTP-Server", "SSL", true));
    EXPECT_EQ(IniFile(other).ReadString("A", "x", ""), "alt");
    EXPECT_EQ(IniFile(ini).ReadInteger("HTTP-Server", "Port", 0), 8080);

    // An entry that sorts first, a value edited in place, a file replaced.
    dir.Write("html/LAGE/Karte.htm", "k2");
    EXPECT_EQ(ResolveNoCase(base, "lage/karte.htm"), base / "LAGE" / "Karte.htm");
    Overwrite(ini, "[HTTP-Server]\r\nSSL=1\r\nPort=8080\r\n");
    EXPECT_TRUE(IniFile(ini).ReadBool("HTTP-Server", "SSL", false));
    const auto tmp = dir.Write("neu.tmp", "[A]\r\nx=neu\r\n");
    fs::rename(tmp, other);
    EXPECT_EQ(IniFile(other).ReadString("A", "x", ""), "neu");
    // Our own writes are read back at once.
    IniFile(ini).WriteInteger("HTTP-Server", "Port", 9090);
    EXPECT_EQ(IniFile(ini).ReadInteger("HTTP-Server", "Port", 0), 9090);
    IniFile(ini).WriteInteger("HTTP-Server", "Port", 8080);
    // Gone is gone.
    fs::remove_all(base / "LAGE");
    EXPECT_EQ(ResolveNoCase(base, "lage/karte.htm"), base / "Lage" / "Karte.htm");
    fs::remove(other);
    EXPECT_EQ(IniFile(other).ReadString("A", "x", "weg"), "weg");
    dir.Write("zweite.ini", "[A]\r\nx=alt\r\n");
  }
}

TEST(FileCache, ResolveMemoHoldsFindingsOnlyWhileItLives) {
  TempDir dir;
  const fs::path base = dir.path() / "html";
  dir.Write("html/seite.htm", "s");
  {
    const vek::paths::ResolveMemo outer;
    {
      const vek::paths::ResolveMemo inner;
      EXPECT_FALSE(ResolveNoCase(base, "NEU.htm"));
    }
    dir.Write("html/neu.htm", "n");
    EXPECT_FALSE(ResolveNoCase(base, "NEU.htm"));  // remembered while a holder lives
    EXPECT_EQ(ResolveNoCase(base, "SEITE.htm"), base / "seite.htm");
  }
  EXPECT_EQ(ResolveNoCase(base, "NEU.htm"), base / "neu.htm");
}

TEST(FileCache, ResolveNoCaseTellsWhetherALinkWasPassed) {
  TempDir dir;
  const fs::path base = dir.path() / "html";
  dir.Write("html/Lage/Karte.htm", "k");
  fs::create_symlink(base / "Lage", base / "inlink");
  bool link = true;
  EXPECT_EQ(ResolveNoCase(base, "lage/karte.htm", link), base / "Lage" / "Karte.htm");
  EXPECT_FALSE(link);
  EXPECT_EQ(ResolveNoCase(base, "INLINK/karte.htm", link), base / "inlink" / "Karte.htm");
  EXPECT_TRUE(link);
  EXPECT_EQ(ResolveNoCase(base, "inlink/../Lage", link), base / "Lage");
  EXPECT_TRUE(link);
}

}  // namespace
