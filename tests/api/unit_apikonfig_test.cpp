// The interface's configuration files: vekapi.ini with its defaults and
// value rules, stammdatensync.ini with sections walked in file order.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/apikonfig.h"
#include "support/tempdir.h"

namespace {

// The comparison in FileCases works on a map, so the order of the switches plays no part there;
// the table's order is checked on its own in SwitchesKeepTheTablesOrder.
std::map<std::string, bool> SwitchMap(const vek::APIKonfig& k) {
  return {k.Switches().begin(), k.Switches().end()};
}

// The expected values start from the same table that the program carries, so each file case has to
// list only its deviations, and a default changed in the table needs no change in the cases.
std::map<std::string, bool> Defaults() {
  std::map<std::string, bool> out;
  for (const auto& s : vek::APISwitchTable()) out[std::string(s.key)] = s.def;
  return out;
}

// Positions are part of what is checked: a switch inserted in the middle of the table moves those
// behind it, and the indexes here have to move with it.
TEST(APIKonfig, SwitchesKeepTheTablesOrder) {
  const vek::APIKonfig k;
  // An assertion, not an expectation: the indexes below reach 34 and would read past the end of a
  // shorter list.
  ASSERT_EQ(k.Switches().size(), 36u);
  EXPECT_EQ(k.Switches().front().first, "REinsatz");
  EXPECT_EQ(k.Switches()[15].first, "RFoto");
  EXPECT_EQ(k.Switches()[16].first, "SEinsatz");
  EXPECT_EQ(k.Switches()[32].first, "SFoto");
  EXPECT_EQ(k.Switches()[34].first, "Doku");
  EXPECT_EQ(k.Switches().back().first, "DispoToRueck");
  // Switch() wants the table's key. "Dokumentation" is the key in the ini file, and the switch it
  // sets is called "Doku".
  EXPECT_THROW(k.Switch("Dokumentation"), std::out_of_range);
}

TEST(APIKonfig, FileCases) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    // Values in the file that end up equal to the default are left out here: Fotos=2, Patienten=ja
    // and DispoToRueck=nein of the third case have no entry.
    std::map<std::string, bool> changed;  // from the defaults
    int nameModus;
    std::string separator;
    std::string meldeweg;
    int level;
  };
  // A missing file and an empty one differ in the separator: "" without a file, "_" as soon as
  // there is one. Sections and keys match in any case, so einsatzstatus=1 under [senden] turns
  // SEinsatzStatus on, and Level=viel, not being a number, gives 0.
  const std::vector<Case> cases = {
      {"missing file", nullptr, {}, 0, "", "Sende-über-ZRV2", 0},
      {"empty file", "", {}, 0, "_", "Sende-über-ZRV2", 0},
      {"no Senden, 2 and a word",
       "[Empfangen]\r\nEinsaetze=0\r\nFotos=2\r\nPatienten=ja\r\n"
       "[Allgemein]\r\nDokumentation=2\r\nDispoToRueck=nein\r\nEinsatzAbschlussRes=0\r\n"
       "RueckMeldeweg=Funk\r\n[Debug]\r\nLevel=1\r\n[Benutzer]\r\nNameModus=2\r\n"
       "NameTrennzeichen=-\r\n",
       {{"REinsatz", false}, {"Doku", true}, {"EinsatzAbschlussRes", false}},
       2,
       "-",
       "Funk",
       1},
      {"send switches and a word as level",
       "[senden]\r\neinsatzstatus=1\r\nLagekarte=0\r\n[Debug]\r\nLevel=viel\r\n",
       {{"SEinsatzStatus", true}, {"SLagekarte", false}},
       0,
       "_",
       "Sende-über-ZRV2",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vektest::TempDir dir;
    const auto file = dir.path() / "vekapi.ini";
    if (c.file) dir.Write("vekapi.ini", c.file);
    const vek::APIKonfig k = vek::ReadAPIKonfig(file);
    auto expected = Defaults();
    // A mistyped key would be inserted as an additional entry and make the comparison below fail,
    // so it cannot go unnoticed.
    for (const auto& [key, on] : c.changed) expected[key] = on;
    // Comparing the whole map also finds switches that changed although the file does not mention
    // them.
    EXPECT_EQ(SwitchMap(k), expected);
    EXPECT_EQ(k.NameModus, c.nameModus);
    EXPECT_EQ(k.NameTrennzeichen, c.separator);
    EXPECT_EQ(k.RueckMeldeweg, c.meldeweg);
    EXPECT_EQ(k.Level, c.level);
  }
}

// The limits have a lower bound of 1: 0, -5 and the word "oft" each lead to the default of their
// key, not to a limit of nothing.
TEST(APIKonfig, TheChannelsLimits) {
  struct Case {
    const char* name;
    const char* file;  // null: no file
    long long perUser, messageBytes, checkSeconds;
  };
  const Case cases[] = {
      {"no file", nullptr, 32, 65536, 60},
      {"no section", "[Debug]\r\nLevel=1\r\n", 32, 65536, 60},
      {"all set", "[websocket]\r\nVerbindungenJeBenutzer=4\r\nNachrichtMaxBytes=1000\r\n"
                  "BenutzerPruefungSekunden=2\r\n", 4, 1000, 2},
      {"below 1 and a word take the default",
       "[Websocket]\r\nVerbindungenJeBenutzer=0\r\nNachrichtMaxBytes=-5\r\nBenutzerPruefungSekunden=oft\r\n",
       32, 65536, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vektest::TempDir dir;
    // Without a file the directory stays empty, and the reader gets a path that leads nowhere.
    if (c.file) dir.Write("vekapi.ini", c.file);
    const vek::APIKonfig k = vek::ReadAPIKonfig(dir.path() / "vekapi.ini");
    EXPECT_EQ(k.WsVerbindungenJeBenutzer, c.perUser);
    EXPECT_EQ(k.WsNachrichtMaxBytes, c.messageBytes);
    EXPECT_EQ(k.WsBenutzerPruefungSekunden, c.checkSeconds);
  }
  // The shipped file says the defaults.
  const vek::APIKonfig shipped = vek::ReadAPIKonfig(std::filesystem::path(VEK_SOURCE_DIR) / "install" / "vekapi.ini");
  // The same numbers as in the rows without a file: a new default has to be entered in the reader,
  // in the shipped ini file and in this test.
  EXPECT_EQ(shipped.WsVerbindungenJeBenutzer, 32);
  EXPECT_EQ(shipped.WsNachrichtMaxBytes, 65536);
  EXPECT_EQ(shipped.WsBenutzerPruefungSekunden, 60);
}

// 43200 seconds are twelve hours. The smallest value accepted is 1; 0, a negative number and a
// word fall back to the default, so the file cannot switch the lifetime off.
TEST(APIKonfig, TheLifeOfALoginsRefreshes) {
  const struct {
    const char* name;
    const char* file;  // null: no file
    long long seconds;
  } cases[] = {
      {"no file", nullptr, 43200},
      {"no key", "[Token]\r\n", 43200},
      {"set", "[token]\r\nAnmeldungGueltigSekunden=90\r\n", 90},
      {"one second", "[Token]\r\nAnmeldungGueltigSekunden=1\r\n", 1},
      {"0 takes the default", "[Token]\r\nAnmeldungGueltigSekunden=0\r\n", 43200},
      {"below 0", "[Token]\r\nAnmeldungGueltigSekunden=-3600\r\n", 43200},
      {"a word", "[Token]\r\nAnmeldungGueltigSekunden=lang\r\n", 43200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vektest::TempDir dir;
    if (c.file) dir.Write("vekapi.ini", c.file);
    EXPECT_EQ(vek::ReadAPIKonfig(dir.path() / "vekapi.ini").TokenAnmeldungGueltigSekunden, c.seconds);
  }
  const vek::APIKonfig shipped = vek::ReadAPIKonfig(std::filesystem::path(VEK_SOURCE_DIR) / "install" / "vekapi.ini");
  EXPECT_EQ(shipped.TokenAnmeldungGueltigSekunden, 43200);
}

// Section names are lowered and merged. [STRASSEN] overwrites the value of [Strassen] but keeps
// its first place, ahead of einsatzmittel. Within one section it is the other way round: the first
// Felder counts, and the later "felder=ignoriert" has no effect.
TEST(StammdatenFelder, SectionsInFileOrderTheLaterOfOneNameWins) {
  vektest::TempDir dir;
  dir.Write("stammdatensync.ini",
            "; freigegeben\r\n[Strassen]\r\nFelder=ID,NAME\r\n[EINSATZMITTEL]\r\nFelder=RUFNAME\r\n"
            "[STRASSEN]\r\nFelder=ID,NAME,PLZ\r\nfelder=ignoriert\r\n[Leer]\r\n");
  const auto felder = vek::ReadStammdatenFelder(dir.path() / "stammdatensync.ini");
  // A section without a Felder line stays in the list with an empty text, as "leer" shows.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"strassen", "ID,NAME,PLZ"}, {"einsatzmittel", "RUFNAME"}, {"leer", ""}};
  EXPECT_EQ(felder.Tables(), expected);
  // The "-" keeps a table that was not found apart from one whose field list is empty.
  EXPECT_EQ(felder.Find("strassen").value_or("-"), "ID,NAME,PLZ");
  EXPECT_FALSE(felder.Find("STRASSEN"));  // names are looked up in lower case only
  EXPECT_TRUE(vek::ReadStammdatenFelder(dir.path() / "fehlt.ini").Tables().empty());
}

}  // namespace
