// The web service's word on its database as the overview reads it from the
// end of vekweb.log: only since the last start, the last such line unless
// the service met its database again after it, its time and reason,
// Windows-1252 text, and the 64 KiB tail.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "konfig/vekweblog.h"
#include "support/tempdir.h"

using vek::konfig::LastDatabaseFailure;

namespace {

// The cases join these lines into small logs, so the order of joining is the order of events. Each
// line holds date, time, level and text parted by " | " and ends in CRLF.
const std::string kStart = "17.12.26 | 10:59:37 | Hinweis   | VEKweb 2.8.8.2 wird gestartet, bitte warten...\r\n";
const std::string kPool = "17.12.26 | 10:59:37 | Hinweis   | Mit Datenbank verbunden und Connection-Pool gestartet.\r\n";
// The reason is what follows the quoted statement and its colon, here from "Can't connect" on.
const std::string kRefused =
    "17.12.26 | 10:59:38 | EMERGENCY | Fehler bei Exec-SQL. \"UPDATE optionen SET Wert='0' WHERE "
    "NAME='WEB_API_AKTIV': Can't connect to server on '127.0.0.1' (115)\r\n";
// This reason holds a colon of its own in "(using password: YES)", so cutting at the last colon
// would leave only "YES)".
const std::string kDenied =
    "17.12.26 | 11:02:05 | EMERGENCY | Fehler bei Get-SQL Field. \"SELECT 1: Access denied for user 'vek'@'localhost' "
    "(using password: YES)\r\n";
const std::string kBack = "17.12.26 | 11:03:10 | Hinweis   | Datenbank wieder erreichbar.\r\n";
const std::string kStarted = "17.12.26 | 10:59:38 | Hinweis   | VEKweb gestartet.\r\n";
// Windows-1252, as the service writes its log.
const std::string kLogin = "17.12.26 | 11:05:00 | Fehler    | Anmeldung M\xfcller nicht m\xf6glich: Datenbank nicht erreichbar.\r\n";

// Whole lines only, so the result may run past the wanted size by less than one line. 70 * 1024 is
// 71,680 bytes and exceeds the tail of 65,536, which pushes whatever stands before the filler out
// of reach.
std::string Filler(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += "17.12.26 | 11:00:00 | Hinweis   | Seite start ausgeliefert.\r\n";
  return out;
}

TEST(VekwebLog, TheLastDatabaseFailureSinceTheLastStart) {
  struct Case {
    const char* name;
    std::string log;
    // Date and time joined by one blank: "17.12.26 | 10:59:38" in the log becomes "17.12.26
    // 10:59:38".
    std::optional<std::string> when;  // none: no failure reported
    std::string reason;
  };
  const Case cases[] = {
      {"empty", "", std::nullopt, ""},
      {"a start with its database", kStart + kPool + kStarted, std::nullopt, ""},
      {"a start without its database", kStart + kPool + kRefused + kStarted, "17.12.26 10:59:38",
       "Can't connect to server on '127.0.0.1' (115)"},
      {"the last failure counts", kStart + kRefused + kStarted + kDenied, "17.12.26 11:02:05",
       "Access denied for user 'vek'@'localhost' (using password: YES)"},
      {"a failure before the last start is over", kStart + kRefused + kStart + kPool + kStarted, std::nullopt, ""},
      {"the database met again after the failure", kStart + kRefused + kStarted + kBack, std::nullopt, ""},
      {"a failure after that counts again", kStart + kRefused + kBack + kDenied, "17.12.26 11:02:05",
       "Access denied for user 'vek'@'localhost' (using password: YES)"},
      {"Windows-1252 text", kStart + kStarted + kLogin, "17.12.26 11:05:00", "Datenbank nicht erreichbar."},
      {"no start in the tail: all of it counts", kStart + Filler(70 * 1024) + kRefused, "17.12.26 10:59:38",
       "Can't connect to server on '127.0.0.1' (115)"},
      {"a failure before the tail is not read", kStart + kRefused + Filler(70 * 1024), std::nullopt, ""},
  };
  vektest::TempDir dir;
  // A log that does not exist counts as no failure, not as an error.
  EXPECT_FALSE(LastDatabaseFailure(dir.path() / "missing.log"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto f = LastDatabaseFailure(dir.Write("vekweb.log", c.log));
    // Fatal on purpose, since the lines below dereference both optionals once one of them is known
    // to be set.
    ASSERT_EQ(f.has_value(), c.when.has_value());
    if (!f) continue;
    EXPECT_EQ(f->when, *c.when);
    EXPECT_EQ(f->reason, c.reason);
    // The first eight characters of the time are the date, "17.12.26", while the line itself still
    // has its column separators.
    EXPECT_TRUE(f->line.starts_with(f->when.substr(0, 8) + " | ")) << f->line;
    // Ending in the reason also proves that the CRLF was cut off.
    EXPECT_TRUE(f->line.ends_with(c.reason)) << f->line;
  }
  // The converted line keeps its umlauts.
  const auto login = LastDatabaseFailure(dir.Write("vekweb.log", kStart + kLogin));
  // In the log each umlaut is one byte, 0xFC or 0xF6. The expected literal is longer, because the
  // line comes back as UTF-8.
  ASSERT_TRUE(login);
  EXPECT_EQ(login->line, "17.12.26 | 11:05:00 | Fehler    | Anmeldung Müller nicht möglich: Datenbank nicht erreichbar.");
}

}  // namespace
