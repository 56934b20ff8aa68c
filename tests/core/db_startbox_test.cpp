// The start box and the header badge on real situation tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/db.h"
#include "core/startbox.h"
#include "core/websession.h"
#include "support/testdatabase.h"

namespace {

// Checks page fragments built from a session and, for the start box and the badge, from seeded
// tables. The fixture stores resources, sections and messages; its tests then make sessions whose
// function, call sign and situation id decide which rows count, and compare the returned text. The
// start box comes back as a template with its sql blocks still unexpanded, so the tests look for
// query text and column tags, not for row values. The card reader test needs no database and
// stands outside the fixture.
const std::string kUserMarker =
    "<i class=\"icon-user-3 fg-white on-left on-right\"></i>{BENUTZER}</span>";
// The page reloads the badge's div every 45000 ms, that is every 45 seconds. The tests compare
// this text byte for byte, blanks included.
const std::string kScript =
    "<script src=\"js/elw.js\"></script> <script>var eminterval=setInterval(function(){"
    "loaddiv('commandinfo','commandinfo')},45000);</script>";

class StartBox : public ::testing::Test {
 protected:
  void SetUp() override {
    // ELW 1 is on operation 4711 and RTW 9 on none, so a lookup by call sign finds an operation
    // for the first and has to fall through for the second.
    db_.Exec(
        "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZNUMMER) VALUES ('ELW 1', '3', 4711), "
        "('RTW 9', '2', NULL)");
    // Section 21 is open and carries the function ELW 1, so it competes with operation 4711 for
    // the same session. Section 23 has a closing time and must not be chosen.
    db_.Exec(
        "INSERT INTO ABSCHNITTSVERWALTUNG (ID, BEZEICHNUNG, VEKWEB_FUNKTION, CLOSE_TIME) VALUES "
        "(21, 'Nord', 'ELW 1', NULL), (22, 'Sued', 'Abschnitt Sued', NULL), "
        "(23, 'Alt', 'Abschnitt Alt', '2024-01-01 00:00:00')");
    // For Lagedienst in situation 5 the rows Ungelesen, Gelesen and NULL count as open, which
    // gives the 3 in the badge. The Erledigt row, the one of situation 6 and the one addressed to
    // ELW 1 must be left out.
    db_.Exec(
        "INSERT INTO LF_NACHRICHTEN_EMPF (LAGE, EMPFAENGER, STATUS) VALUES "
        "(5, 'Lagedienst', 'Ungelesen'), (5, 'Lagedienst', 'Gelesen'), (5, 'Lagedienst', NULL), "
        "(5, 'Lagedienst', 'Erledigt'), (6, 'Lagedienst', 'Ungelesen'), (5, 'ELW 1', 'Ungelesen')");
  }
  std::unique_ptr<vek::WebSession> Session(const std::string& funktion,
                                           const std::string& rufname,
                                           const std::string& lageid) {
    auto s = std::make_unique<vek::WebSession>("id", "127.0.0.1");
    s->SetValue("funktion", funktion);
    s->SetValue("rufname", rufname);
    s->SetValue("lageid", lageid);
    return s;
  }
  vektest::TestDatabase db_;
};

TEST_F(StartBox, OperationComesBeforeSectionThenSectionThenSituationThenNone) {
  struct Case {
    std::string funktion, rufname, lageid, heading, inside;
  };
  const Case cases[] = {
      // a resource on an operation, with a section handed to it as well
      {"ELW 1", "ELW 1", "5", "<h5 class=\"m-0 mt-2\">Ihr Einsatz</h5>",
       "WHERE EINSATZNUMMER = 4711 LIMIT 1|"},
      {"Abschnitt Sued", "", "5", "<h5 class=\"m-0 mt-2\">Ihr Abschnitt</h5>",
       "{sql}SELECT * FROM  ABSCHNITTSVERWALTUNG WHERE ID=22 LIMIT 1|"},
      // a resource without operation, a closed section: the situation
      {"Abschnitt Alt", "RTW 9", "5", "<h5 class=\"m-0 mt-8\">Ihre Lage</h5>",
       "{sql}SELECT * FROM LF_LAGEN WHERE ID = 5|<p>%NAME% - %ORT%</p>"},
      {"Lagedienst", "", "-1", "<h5 class=\"m-0 mt-8\">Keine Lage aktiv</h5>",
       "<p>Aktuell wurde von Ihnen keine Lage ausgewählt.</p>"},
      // a situation id that is no number never reaches a statement
      {"Lagedienst", "", "5 OR 1=1", "<h5 class=\"m-0 mt-8\">Keine Lage aktiv</h5>", ""},
  };
  for (const Case& c : cases) {
    auto s = Session(c.funktion, c.rufname, c.lageid);
    const std::string box = vek::BuildStartBox(s.get(), vek::kDefaultMapSearch, &db_.pool());
    // The expected heading has to be the first h5 of the box, not just one of several. Both
    // searches give npos when the box has no h5, so the next check is needed to rule that out.
    EXPECT_EQ(box.find(c.heading), box.find("<h5")) << c.funktion << "\n" << box;
    EXPECT_NE(box.find(c.heading), std::string::npos) << c.funktion << "\n" << box;
    // An empty inside is found at position 0, so such a case checks the heading alone.
    EXPECT_NE(box.find(c.inside), std::string::npos) << c.funktion << "\n" << box;
  }
  auto s = Session("ELW 1", "ELW 1", "5");
  const std::string box = vek::BuildStartBox(s.get(), "https://karte.example/suche", &db_.pool());
  EXPECT_NE(box.find("href=\"service.html?showsite=einsatzinfo&einsatznummer=4711\""),
            std::string::npos);
  EXPECT_NE(box.find("href=\"https://karte.example/suche?q=%STRASSE% %HAUSNUMMER%,%ORT% "
                     "%ORTSTEIL%\""),
            std::string::npos)
      << box;
}

TEST_F(StartBox, BadgeCountsOpenMessagesOfTheFunctionInTheChosenSituation) {
  const std::string page = "<html><head></head><body>" + kUserMarker + "</body></html>";
  auto s = Session("Lagedienst", "", "5");
  const std::string html = vek::InsertCommandInfo(page, s.get(), &db_.pool());
  // The whole page is compared: the script goes in behind the closing head tag, the badge directly
  // behind the user marker, and the rest stays unchanged.
  EXPECT_EQ(html, "<html><head></head>\r\n" + kScript + "<body>" + kUserMarker +
                      "\r\n <span class=\"element-divider place-right\"></span><div "
                      "id=\"commandinfo\">\r\n <a "
                      "href=\"service.html?showlagesite=command&seite=1&records=25\" "
                      "class=\"element place-right input-element no-tablet no-tablet-portrait "
                      "no-phone bg-darkRed bg-hover-red\">3 <i class=\"mif-mail\"></i></a></div>"
                      "</body></html>");

  // Without open messages: the list item without link; both markers: two
  // scripts.
  auto none = Session("Niemand", "", "5");
  const std::string both = vek::InsertCommandInfo(
      "<head></head>" + kUserMarker + "<ul><!--Commandinfo--></ul>", none.get(), &db_.pool());
  EXPECT_NE(both.find("<ul><li id=\"commandinfo\"></li></ul>"), std::string::npos) << both;
  EXPECT_NE(both.find("<div id=\"commandinfo\">\r\n </div>"), std::string::npos) << both;
  // rfind with position 0 matches only at the very start, which fixes both places: one script
  // inside the head and one behind it.
  EXPECT_EQ(both.rfind("<head>" + kScript + "</head>\r\n" + kScript, 0), 0u) << both;

  // No situation chosen: nothing at all.
  auto nolage = Session("Lagedienst", "", "-1");
  EXPECT_EQ(vek::InsertCommandInfo(page, nolage.get(), &db_.pool()), page);
}

TEST(CardReader, CollectionPointViewAndReaderButton) {
  vek::WebSession s("id", "127.0.0.1");
  // While uhs_ansicht is unset the include tag becomes listeuhs, and with the third argument false
  // the card reader marker stays in the page.
  EXPECT_EQ(vek::replaceuhs("{inc}{uhs_include}{/inc}<!--{CARDREADER}-->", &s, false, "t"),
            "{inc}listeuhs{/inc}<!--{CARDREADER}-->");
  s.SetValue("uhs_ansicht", "1");
  const std::string on = vek::replaceuhs("{UHS_INCLUDE}<!--{CARDREADER}-->", &s, true, "tok");
  EXPECT_EQ(on.rfind("uhs_belegung<a href=\"#\" onclick=\"readcard('tok')\"", 0), 0u) << on;
  // An MD5 digest is 16 bytes, so its hexadecimal text has 32 characters.
  EXPECT_EQ(vek::CardReaderTokenFor("abcd", "15122026", "efghi").size(), 32u);
  EXPECT_NE(vek::CardReaderTokenFor("abcd", "15122026", "efghi"),
            vek::CardReaderTokenFor("abcd", "16122026", "efghi"));
  // MD5 of "abc" is a published test vector.
  EXPECT_EQ(vek::CardReaderTokenFor("a", "b", "c"), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
