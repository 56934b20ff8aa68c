// Status boards built from real board tables and the configured colours.
#include <gtest/gtest.h>

#include <string>

#include "core/db.h"
#include "core/serveroptions.h"
#include "core/statusboard.h"
#include "support/logcapture.h"
#include "support/testdatabase.h"

namespace {

// Builds status boards as HTML tables and compares them with text put together from the same
// loaded options. SetUp stores the colours, loads the options from them and then fills board 7,
// three columns by two rows, with resources whose status and operation decide their background.
// BuildTableau reads the placements from the pool and takes the colours from the options passed
// in. The page block test uses its output as the expected text for ExpandTableaus.
class StatusBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    // These rows have to be stored before LoadServerOptions reads them. The lowest byte of a
    // colour is red: 1 becomes #010000, 255 becomes #ff0000 and 65280, which is 255 times 256,
    // becomes #00ff00. The update clause sets the value also where a name already has a row.
    db_.Exec(
        "INSERT INTO OPTIONEN (NAME, WERT) VALUES ('EINSATZKLARCOLOR', '1'), "
        "('DISPONIERTCOLOR', '2'), ('UNDISPONIERTCOLOR', '3'), ('AUSSERDIENSTCOLOR', '4'), "
        "('STATUS3FARBE', '255'), ('STATUS6FARBE', '65280') "
        "ON DUPLICATE KEY UPDATE WERT = VALUES(WERT)");
    options_ = vek::LoadServerOptions(&db_.pool());
    db_.Exec("INSERT INTO TABLEAUS (ID, BEZEICHNUNG, WIDTH, HEIGHT) VALUES (7, 'B', 3, 2)");
    // RTW 2 and the ELW share status 6 and differ in EINSATZ, so their different backgrounds show
    // that the operation decides and not the status alone.
    db_.Exec(
        "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, EINSATZ) VALUES "
        "('HLF 1', '3', '2024-12-14 11:22:33', NULL), ('RTW 2', '6', '2024-12-14 08:00:00', 5), "
        "('ELW <1>', '6', '2024-12-14 09:00:00', NULL), ('MTW', '2', '2024-12-14 10:00:00', NULL)");
    // Row 2, column 2 of board 7 is given twice, and the expected board shows GIBTS NICHT there,
    // not MTW. The label of board 8 has no TABLEAUS row yet; tests that need that board add one
    // with their own size.
    db_.Exec(
        "INSERT INTO TABLEAUS_EM (TABLEAUID, ZEILE, SPALTE, RUFNAME, TEXT, FARBE_BG, FARBE_FG) "
        "VALUES (7, 1, 1, 'HLF 1', NULL, 0, 0), (7, 1, 2, 'RTW 2', NULL, 0, 0), "
        "(7, 1, 3, '', 'Wache <Nord>', 0, 255), (7, 2, 1, 'ELW <1>', NULL, 0, 0), "
        "(7, 2, 2, 'GIBTS NICHT', NULL, 0, 0), (7, 2, 2, 'MTW', NULL, 0, 0), "
        "(8, 1, 1, '', 'Andere Tafel', 255, 0)");
  }
  std::string Color(std::int32_t c) const { return vek::ColorToHTML(c); }
  // The two cells of one resource, 165px and 35px, add up to the 200px of a label or an empty
  // place, which span both columns. The name is inserted as given, so callers pass it already
  // escaped.
  std::string Unit(const std::string& bg, const std::string& name, const std::string& status,
                   const std::string& statusColor, const std::string& time) const {
    return "<td style=\"width: 165px; background: " + bg + "\">" + name +
           "</td><td style=\"background:" + statusColor +
           "; width: 35px; padding: 5px; padding-top: 2px; padding-bottom: 2px\"><center><b>" +
           status + "</b><br><span style=\"font-size: 7pt\">" + time + "</span></center></td>";
  }

  vektest::TestDatabase db_;
  vek::ServerOptions options_;
};

TEST_F(StatusBoard, GridWithConfiguredColoursEscapedValuesAndEmptyPlaces) {
  const std::string empty = "<td colspan=\"2\" style=\"width: 200px\">&nbsp;</td>";
  // Three columns of 200px make the 600px. The label stored with background 0 is expected in
  // white, not black, while its text colour 255 comes out red.
  const std::string expected =
      "<table class=\"table cell-border table-border compact border bordered\" "
      "style=\"width: 600px\"><tr>\n" +
      // status 3 without operation: undisponiert; the status cell its own colour
      Unit(Color(options_.undisponiertcolor), "HLF 1", "3", "#ff0000", "11:22:33") +
      // status 6 with an operation: the operation test comes first
      Unit(Color(options_.disponiertcolor), "RTW 2", "6", "#00ff00", "08:00:00") +
      "<td colspan=\"2\" style=\"width: 200px; background: #ffffff\"><center><span "
      "style=\"color: #ff0000\">Wache &lt;Nord&gt;</span></center></td>\n</tr>\n<tr>\n" +
      Unit(Color(options_.nichteinsatzklarcolor), "ELW &lt;1&gt;", "6", "#00ff00",
           "09:00:00") +
      // a call sign that names no resource: empty status and time, einsatzklar
      Unit(Color(options_.einsatzklarcolor), "GIBTS NICHT", "", "#FFFFFF", "") + empty +
      "\n</tr>\n</table>";
  EXPECT_EQ(vek::BuildTableau("7", options_, &db_.pool()), expected);
  // The configured colours are distinct, so a wrong choice shows.
  EXPECT_EQ(Color(options_.einsatzklarcolor), "#010000");
  EXPECT_EQ(Color(options_.disponiertcolor), "#020000");
  EXPECT_EQ(Color(options_.undisponiertcolor), "#030000");
  EXPECT_EQ(Color(options_.nichteinsatzklarcolor), "#040000");
}

TEST_F(StatusBoard, StatusOneOrTwoIsEinsatzklarAndLabelBackground255IsRed) {
  // With this row the label seeded at row 1, column 1 of board 8 becomes visible; MTW is put
  // beside it.
  db_.Exec("INSERT INTO TABLEAUS (ID, WIDTH, HEIGHT) VALUES (8, 2, 1)");
  db_.Exec("INSERT INTO TABLEAUS_EM (TABLEAUID, ZEILE, SPALTE, RUFNAME) VALUES (8, 1, 2, 'MTW')");
  const std::string html = vek::BuildTableau("8", options_, &db_.pool());
  EXPECT_NE(html.find("background: #ff0000\"><center><span style=\"color: #000000\">Andere "
                      "Tafel</span>"),
            std::string::npos)
      << html;
  // MTW has status 2 and no operation. No colour was stored for that status here, so the expected
  // one is taken from the options.
  EXPECT_NE(html.find(Unit(Color(options_.einsatzklarcolor), "MTW", "2", options_.StatusColorHTML("2"),
                           "10:00:00")),
            std::string::npos)
      << html;
  // The width follows the board's columns: 2 times 200px.
  EXPECT_NE(html.find("width: 400px"), std::string::npos);
}

TEST_F(StatusBoard, PageBlocksAreExpandedAndTheSameBoardGoesInBothPlaces) {
  db_.Exec("INSERT INTO TABLEAUS (ID, WIDTH, HEIGHT) VALUES (8, 1, 1)");
  const std::string board7 = vek::BuildTableau("7", options_, &db_.pool());
  const std::string board8 = vek::BuildTableau("8", options_, &db_.pool());
  // If both boards were the same text, a mix-up of their ids in the page would go unnoticed.
  ASSERT_NE(board7, board8);
  const std::string page = vek::ExpandTableaus(
      "A{tableau}7{/tableau}B{TABLEAU}8{/Tableau}C{tableau}7{/tableau}D", options_, &db_.pool());
  EXPECT_EQ(page, "A" + board7 + "B" + board8 + "C" + board7 + "D");
  // An opening tag without its closing one is no block and stays in the text.
  EXPECT_EQ(vek::ExpandTableaus("ohne Tafel {tableau}7", options_, &db_.pool()),
            "ohne Tafel {tableau}7");
}

TEST_F(StatusBoard, DatabaseFailureLeavesOnlyTheOpenedTable) {
  // An unknown board id has no width and no rows, which leaves an empty table of 0px.
  EXPECT_EQ(vek::BuildTableau("99", options_, &db_.pool()),
            "<table class=\"table cell-border table-border compact border bordered\" "
            "style=\"width: 0px\"></table>");
  // Board 7 itself still exists, but its placements can no longer be read; the result is then
  // empty text without even the table tag.
  db_.Exec("DROP TABLE TABLEAUS_EM");
  EXPECT_EQ(vek::BuildTableau("7", options_, &db_.pool()), "");
}

}  // namespace
