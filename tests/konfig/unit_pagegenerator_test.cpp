// The page generator on real files of a web folder: golden templates and the
// pages written from them, byte for byte, in their own encodings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "konfig/pagegenerator.h"
#include "platform/text.h"
#include "support/tempdir.h"

using vek::konfig::ElwOptions;
using vek::konfig::GeneratorList;

namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string Utf16Le(const std::string& utf8) { return "\xFF\xFE" + vek::text::Utf8ToUtf16(utf8, false); }
std::string Cp1252(const std::string& utf8) { return vek::text::Utf8ToCp1252(utf8); }

// The start page's lists with everything unchecked but the named entries.
GeneratorList List(std::initializer_list<std::pair<const char*, bool>> entries) {
  GeneratorList l;
  for (const auto& [name, on] : entries) l.push_back({name, on});
  return l;
}

struct StartCase {
  const char* name;
  std::string tpl;       // bytes of html/start.htm.tpl
  GeneratorList buttons;
  int choice;
  std::string expected;  // bytes of html/start.htm
};

TEST(PageGenerator, StartPageGoldenTable) {
  const std::string choices = "[{1}E{/1}|{2}U{/2}|{3}O{/3}]";
  const GeneratorList einsaetze = List({{"Einsätze", true}, {"MANV", false}});
  const StartCase cases[] = {
      {"checked keeps the content, unchecked drops block and markers", kBom + "a{Einsätze}A{/Einsätze}b{MANV}M{/MANV}c",
       einsaetze, 1, kBom + "aAbc"},
      {"Windows-1252 template with an umlaut name; other bytes unchanged",
       Cp1252("\x80 ü{Einsätze}Ä{/Einsätze}ß{MANV}x{/MANV}\r\n") + "\x81\x8D", einsaetze, 1,
       Cp1252("\x80 üÄß\r\n") + "\x81\x8D"},
      {"UTF-16 template", Utf16Le("ä{Einsätze}Ö{/Einsätze}{MANV}m{/MANV}é"), einsaetze, 1, Utf16Le("äÖé")},
      {"UTF-8 without a mark stays without one", "{Einsätze}Ü{/Einsätze}", einsaetze, 1, "Ü"},
      {"a second block of the same name is left", kBom + "{Einsätze}1{/Einsätze}{Einsätze}2{/Einsätze}{MANV}3{/MANV}{MANV}4{/MANV}",
       einsaetze, 1, kBom + "1{Einsätze}2{/Einsätze}{MANV}4{/MANV}"},
      {"a missing end marker leaves the block", kBom + "{Einsätze}1{MANV}2{/MANV}", einsaetze, 1, kBom + "{Einsätze}1"},
      {"lower-case markers are not found", kBom + "{einsätze}1{/einsätze}{manv}2{/manv}", einsaetze, 1,
       kBom + "{einsätze}1{/einsätze}{manv}2{/manv}"},
      {"the first block in any case is replaced, in full Unicode",
       kBom + "{EINSÄTZE}1{/EINSÄTZE}{Einsätze}1{/Einsätze}", einsaetze, 1, kBom + "1{Einsätze}1{/Einsätze}"},
      {"a name without a block changes nothing", kBom + "nichts", einsaetze, 1, kBom + "nichts"},
      {"choice 1", kBom + choices, {}, 1, kBom + "[E||]"},
      {"choice 2", kBom + choices, {}, 2, kBom + "[|U|]"},
      {"choice 3", kBom + choices, {}, 3, kBom + "[||O]"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    vektest::TempDir web;
    web.Write("html/start.htm.tpl", c.tpl);
    vek::konfig::GenerateStartPage(web.path(), c.buttons, List({{"Ereignis erfassen", true}}), c.choice);
    EXPECT_EQ(web.Read("html/start.htm"), c.expected);
    EXPECT_EQ(web.Read("html/start.htm.tpl"), c.tpl);
  }
}

TEST(PageGenerator, NavigationListAfterTheButtonsAndFilesFoundWithoutCase) {
  vektest::TempDir web;
  // Folders and the template copied from Windows in another case; the page
  // is written beside it under the name found.
  web.Write("HTML/Start.HTM.tpl", "{Kontakte}K{/Kontakte}{Lageverwaltung}L{/Lageverwaltung}{Einsatzarchiv}A{/Einsatzarchiv}");
  web.Write("HTML/start.htm", "alt");
  chmod((web.path() / "HTML/start.htm").c_str(), 0640);
  vek::konfig::GenerateStartPage(web.path(), List({{"Kontakte", false}}),
                                 List({{"Lageverwaltung", true}, {"Einsatzarchiv", false}}), 1);
  EXPECT_EQ(web.Read("HTML/start.htm"), "L");
  struct stat st {};
  ASSERT_EQ(stat((web.path() / "HTML/start.htm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the page keeps its mode";
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(web.path() / "HTML")) ++files;
  EXPECT_EQ(files, 2);
}

const std::string kZiel = R"~(<select  name="ziel"  id="ziel" data-role="select">)~";
const std::string kZielAsk = R"~(<select  name="ziel"  id="ziel" data-role="select" onchange="changeverbleib()">)~";
const std::string kBagOn = "<!--Bagatelle--><td>B</td><!--Bagatelleende-->";
const std::string kBagOff = "<!--Bagatelle--<td>B</td>!--Bagatelleende-->";

void WriteUhsTemplates(const vektest::TempDir& web) {
  web.Write("html/master_uhs.htm.tpl", "{Patient suchen}S{/Patient suchen}{Helfererfassung}H{/Helfererfassung}");
  web.Write("html/uhs/editpat.htm.tpl", kBom + "{Anschrift}A{/Anschrift}{Bereich Diagnose / Maßnahmen}D{/Bereich Diagnose / Maßnahmen}");
  web.Write("html/uhs/patnew.htm.tpl", Cp1252("{Bereich Diagnose / Maßnahmen}D{/Bereich Diagnose / Maßnahmen}{Anschrift}A{/Anschrift}"));
  web.Write("html/uhs/entlassfenster.htm", "<p>" + kZiel + "</p>");
  web.Write("html/uhs/listeuhs.htm", "<tr>" + kBagOff + "</tr>");
  web.Write("html/uhs/uhs_belegung.htm", kBom + "<tr>" + kBagOn + "</tr>");
}

TEST(PageGenerator, CollectionPointPagesTwiceUnchangedAndSwitchedBack) {
  vektest::TempDir web;
  WriteUhsTemplates(web);
  const GeneratorList nav = List({{"Patient suchen", true}, {"Helfererfassung", false}});
  const GeneratorList elements = List({{"Anschrift", false}, {"Bereich Diagnose / Maßnahmen", true}});
  auto pages = [&] {
    return std::vector<std::string>{web.Read("html/master_uhs.htm"), web.Read("html/uhs/editpat.htm"),
                                    web.Read("html/uhs/patnew.htm"), web.Read("html/uhs/entlassfenster.htm"),
                                    web.Read("html/uhs/listeuhs.htm"), web.Read("html/uhs/uhs_belegung.htm")};
  };
  const std::vector<std::string> on = {"S", kBom + "D", Cp1252("D"), "<p>" + kZielAsk + "</p>",
                                       "<tr>" + kBagOn + "</tr>", kBom + "<tr>" + kBagOn + "</tr>"};
  const std::vector<std::string> off = {"S", kBom + "D", Cp1252("D"), "<p>" + kZiel + "</p>",
                                        "<tr>" + kBagOff + "</tr>", kBom + "<tr>" + kBagOff + "</tr>"};
  vek::konfig::GenerateUhsPages(web.path(), nav, elements, true, true);
  EXPECT_EQ(pages(), on);
  vek::konfig::GenerateUhsPages(web.path(), nav, elements, true, true);
  EXPECT_EQ(pages(), on) << "a second run with the same switches changes nothing";
  vek::konfig::GenerateUhsPages(web.path(), nav, elements, false, false);
  EXPECT_EQ(pages(), off);
  vek::konfig::GenerateUhsPages(web.path(), nav, elements, true, true);
  EXPECT_EQ(pages(), on) << "and switched back";
}

TEST(PageGenerator, AMissingTemplateStopsTheRunWithWhatWasWrittenKept) {
  vektest::TempDir web;
  WriteUhsTemplates(web);
  std::filesystem::remove(web.path() / "html/uhs/patnew.htm.tpl");
  const GeneratorList nav = List({{"Patient suchen", false}});
  try {
    vek::konfig::GenerateUhsPages(web.path(), nav, {}, true, true);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("patnew.htm.tpl"), std::string::npos) << e.what();
  }
  EXPECT_EQ(web.Read("html/master_uhs.htm"), "{Helfererfassung}H{/Helfererfassung}");
  EXPECT_TRUE(std::filesystem::exists(web.path() / "html/uhs/editpat.htm"));
  EXPECT_FALSE(std::filesystem::exists(web.path() / "html/uhs/patnew.htm"));
  EXPECT_EQ(web.Read("html/uhs/entlassfenster.htm"), "<p>" + kZiel + "</p>") << "later steps did not run";
  EXPECT_EQ(web.Read("html/uhs/listeuhs.htm"), "<tr>" + kBagOff + "</tr>");
}

TEST(PageGenerator, ElwOptionsEachOnItsOwn) {
  const std::string daten = R"~(<div id="einsatzdaten"  class="pb-2 pl-4 pr-6 pt-2 bg-light" style="display:none">)~";
  const std::string datenAn = R"~(<div id="einsatzdaten"  class="pb-2 pl-4 pr-6 pt-2 bg-light" style="display:block">)~";
  const std::string em = R"~(<div data-role="panel" data-title-caption="EM / Abschnitt hinzuf&uuml;gen"  data-collapsed="false"    data-collapsible="true" data-cls-title="bg-lightGray fg-black")~";
  const std::string emZu = R"~(<div data-role="panel" data-title-caption="EM / Abschnitt hinzuf&uuml;gen"  data-collapsed="true"    data-collapsible="true" data-cls-title="bg-lightGray fg-black")~";
  const std::string eintrag = R"~(<div data-role="panel" data-title-caption="Neuer Eintrag" data-collapsed="false" data-collapsible="true" data-cls-title="bg-lightGray fg-black")~";
  const std::string eintragZu = R"~(<div data-role="panel" data-title-caption="Neuer Eintrag" data-collapsed="true" data-collapsible="true" data-cls-title="bg-lightGray fg-black")~";
  const std::string body = R"~(<body class="bg-light h-vh-100">)~";
  const std::string bodyEin = R"~(<body class="bg-dark ml-4 h-vh-100">)~";
  const std::string tpl = kBom + body + "{Abschließen}X{/Abschließen}{Helfererfassung}H{/Helfererfassung}" + daten + eintrag + em;
  struct Case {
    const char* name;
    ElwOptions options;
    std::string expected;
  };
  auto opts = [](bool daten, bool eintrag, bool em, bool ein) {
    ElwOptions o;
    o.einsatzdaten = daten;
    o.neuerEintrag = eintrag;
    o.emHinzufuegen = em;
    o.einruecken = ein;
    return o;
  };
  const Case cases[] = {
      {"defaults change nothing but the blocks", opts(false, true, true, false), kBom + body + "X" + daten + eintrag + em},
      {"Einsatzdaten anzeigen", opts(true, true, true, false), kBom + body + "X" + datenAn + eintrag + em},
      {"Neuer Eintrag not unfolded", opts(false, false, true, false), kBom + body + "X" + daten + eintragZu + em},
      {"EM hinzufuegen not unfolded", opts(false, true, false, false), kBom + body + "X" + daten + eintrag + emZu},
      {"Navigationsleiste einruecken", opts(false, true, true, true), kBom + bodyEin + "X" + daten + eintrag + em},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vektest::TempDir web;
    web.Write("html/elw/elweinsatz.htm.tpl", tpl);
    vek::konfig::GenerateElwPage(web.path(), List({{"Abschließen", true}, {"Helfererfassung", false}}), c.options);
    EXPECT_EQ(web.Read("html/elw/elweinsatz.htm"), c.expected);
  }
}

// The default installation's templates give pages without a marker left.
TEST(PageGenerator, DefaultInstallationTemplatesLeaveNoMarkers) {
  vektest::TempDir web;
  std::filesystem::copy(std::filesystem::path(VEK_SOURCE_DIR) / "install/html", web.path() / "html",
                        std::filesystem::copy_options::recursive);
  const GeneratorList buttons = List({{"Einsätze", true}, {"MANV", true}, {"Unwettereinsätze", true},
                                      {"Einsatzmittel", true}, {"UHS-Modul", true}, {"BMA-Alarme", false},
                                      {"Kontakte", true}, {"Objekte", true}, {"Wachbuch", true},
                                      {"Ereignisse", true}, {"Checklisten", false}, {"Norbuch", false},
                                      {"Helfererfassung", false}, {"Lageführung", false}, {"VEKmap", false},
                                      {"Dashboard", false}, {"Nachbearbeitung", false}});
  const GeneratorList navbar = List({{"Ereignis erfassen", true}, {"Lageverwaltung", true}, {"Einsatzarchiv", true}});
  const GeneratorList uhsnav = List({{"Patient suchen", true}, {"Wachbuch", true}, {"Kontakte", true},
                                     {"Helfererfassung", false}});
  const GeneratorList elements = List({{"Anschrift", true}, {"Diagnose unter Name", false},
                                       {"Bereich Diagnose / Maßnahmen", true}, {"PZC", true}, {"Helfer", true},
                                       {"Patientenverlauf", true}, {"Krankenkasse", true},
                                       {"Protokollschreibung", false}, {"Verschieben in andere UHS", false}});
  for (int choice = 1; choice <= 3; ++choice) {
    vek::konfig::GenerateStartPage(web.path(), buttons, navbar, choice);
    const std::string page = web.Read("html/start.htm");
    for (const auto& e : buttons) EXPECT_EQ(page.find("{" + e.name + "}"), std::string::npos) << e.name;
    for (const char* m : {"{1}", "{2}", "{3}", "{/1}", "{/2}", "{/3}", "{Ereignis erfassen}"})
      EXPECT_EQ(page.find(m), std::string::npos) << m;
    // The running operations stand on the shipped start page whatever the choice.
    EXPECT_NE(page.find("id=\"laufende-einsaetze\""), std::string::npos);
    EXPECT_EQ(page.find("id=\"ereignisse\"") != std::string::npos, choice == 1);
  }
  // The collection point's pages of the installation are what the defaults give.
  const std::string master = web.Read("html/master_uhs.htm");
  const std::string edit = web.Read("html/uhs/editpat.htm");
  vek::konfig::GenerateUhsPages(web.path(), uhsnav, elements, true, true);
  EXPECT_EQ(web.Read("html/master_uhs.htm"), master);
  EXPECT_EQ(web.Read("html/uhs/editpat.htm"), edit);
  for (const char* f : {"html/uhs/entlassfenster.htm", "html/uhs/listeuhs.htm", "html/uhs/uhs_belegung.htm"})
    EXPECT_EQ(web.Read(f), vektest::ReadFile(std::filesystem::path(VEK_SOURCE_DIR) / "install" / f)) << f;
  vek::konfig::GenerateElwPage(web.path(), List({{"MANV Ansicht", true}, {"Doku FEZ", true}, {"Abschließen", true},
                                                 {"Helfererfassung", false}}),
                               ElwOptions{});
  const std::string elw = web.Read("html/elw/elweinsatz.htm");
  for (const char* m : {"{MANV Ansicht}", "{/Doku FEZ}", "{Abschließen}", "{Helfererfassung}", ">Helfererfassung<"})
    EXPECT_EQ(elw.find(m), std::string::npos) << m;
  EXPECT_NE(elw.find(">Abschließen<"), std::string::npos);
}

}  // namespace
