// The message list rows, their paging and escaping, and the header badge,
// on real tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/websession.h"
#include "situation/commandlist.h"
#include "support/logcapture.h"
#include "support/suitedatabase.h"

namespace {

// Runs the message list and the header badge on real tables, for a session in situation 1 with the
// function "ELW 1". The tests insert messages and recipient rows through the static helpers, then
// compare the HTML that comes back. The session's lageID selects the situation and its funktion
// decides which recipient rows count as its own, so some tests change these values to reach the
// empty results.
class CommandList : public vektest::SuiteDatabaseTest<CommandList> {
 protected:
  void SetUp() override {
    // The static helpers use db_, so it is shared by the tests of the suite; without this
    // clean-up, rows and IDs of one test would reach the next.
    for (const char* t : {"LF_NACHRICHTEN", "LF_NACHRICHTEN_EMPF"}) db_->Exec(std::string("DELETE FROM ") + t);
    session_.SetValue("lageID", "1");
    session_.SetValue("funktion", "ELW 1");
  }
  // The values go into the statement as they are, in the order of the columns below, so the caller
  // does the SQL quoting. One call inserts one message.
  static void Message(const std::string& values) {
    db_->Exec("INSERT INTO LF_NACHRICHTEN (ID, LAGE, NUMMER, VORRANG, ANLAGE, BEZUG, ERSTBEZUG, ADD_TIME, "
              "ADD_FUNKTION, ADD_USER, BETREFF, VON, AN, ART, INHALT) VALUES (" + values + ")");
  }
  // Unlike Message, this takes whole tuples with their parentheses, several at once if separated
  // by commas.
  static void Recipients(const std::string& rows) {
    db_->Exec("INSERT INTO LF_NACHRICHTEN_EMPF (LAGE, NACHRICHT, EMPFAENGER, TYP, STATUS) VALUES " + rows);
  }
  std::string List(const std::string& params = "") { return vek::Makecommandlist(&session_, params, pool()); }
  // The rows of a list, one per element.
  static std::vector<std::string> RowsOf(const std::string& list) {
    std::vector<std::string> out;
    // A row counts only with its closing CR LF, so text after the last one is dropped. A lone CR
    // does not split: "erste\r<br>zweite" in the golden rows stays in one element.
    for (std::size_t p = 0, e; (e = list.find("\r\n", p)) != std::string::npos; p = e + 2)
      out.push_back(list.substr(p, e - p));
    return out;
  }
  vek::WebSession session_{"s", "127.0.0.1"};
};

TEST_F(CommandList, GoldenRows) {
  // The doubled backslashes leave \r\n for the SQL literal, where MySQL turns it into a real CR
  // LF.
  Message("1, 1, 1, 'S', 1, '', NULL, '2026-01-02 10:00:00', 'Einsatzleitung', 'anna', 'Lagemeldung: Pegel', "
          "'Leitstelle', '', 'Funk', 'Zeile 1\\r\\nZeile 2###Rest\\r\\nmehr'");
  Message("2, 1, 2, 'B', 0, '1', '1', '2026-01-02 10:05:00', 'S2', 'bert', 'Auftrag', '', 'ELW 1', '', "
          "'erste\\r\\nzweite\\ndritte'");
  Message("3, 1, 3, 'A', 0, NULL, NULL, '2026-01-02 10:06:00', 'ELW 1', 'anna', 'Info', NULL, NULL, NULL, 'x'");
  // Message 4 belongs to situation 2 and must stay out of the list, although its number 1 also
  // occurs in situation 1.
  Message("4, 2, 1, 'S', 0, NULL, NULL, '2026-01-02 10:07:00', 'ELW 1', 'anna', 'fremd', NULL, NULL, NULL, 'y'");
  // The tuple (2, 3, ...) shares message 3 with situation 1 but has another LAGE, so it must add
  // no recipient to that row. S2 is inserted first for message 1 yet shown last, since rows of
  // type "E" come before those of type "I".
  Recipients("(1, 1, 'S2', 'I', 'Ungelesen'), (1, 1, 'ELW 1', 'E', 'Ungelesen'), (1, 1, 'ELW 2', 'E', 'Gelesen'),"
             "(1, 1, 'Abschnitt Nord', 'E', 'Erledigt'), (1, 1, 'Lagedienst', 'E', 'In Bearbeitung'),"
             "(1, 2, 'ELW 1', 'E', 'Gelesen'), (1, 3, 'ELW 1', 'I', 'Ungelesen'), (1, 3, 'elw 1', 'E', 'Ungelesen'),"
             "(1, 3, 'S2', 'I', 'Erledigt'), (2, 3, 'ELW 1', 'E', 'Ungelesen'), (2, 4, 'ELW 1', 'E', 'Ungelesen')");
  // The button depends on the own row's type and status. Unread "E" offers "Gelesen" (message 1),
  // read "E" offers "Erledigt" (message 2), and unread "I" goes straight to "Erledigt" (message
  // 3).
  const std::vector<std::string> expected = {
      // Newest first; "A" colours; the own function is matched exactly, so
      // "elw 1" gets no button, and an info row gets the one-click button.
      "<tr id=\"eintrag3\"><td style=\"width: 70px; background:#E1C4FF;\"><a href=\"#\" class=\"fg-dark\" "
      "onclick=\"showlageeintrag(3)\">3</a></td><td style=\"width: 90px;\"><small>02.01.2026 10:06:00</small></td>"
      "<td style=\"width: 120px\">ELW 1<br><small>anna</small></td><td><b><a href=\"#\" class=\"fg-dark\" "
      "onclick=\"showlageeintrag(3)\">Info</a></b><button class=\"place-right button\" "
      "onclick=\"showlageeintrag(3)\">...</button><br>x<br><button id=\"B3ELW 1\" class=\"button bg-white "
      "fg-darkRed fg-hover-red\" onclick=\"setnrstat('Erledigt','3')\">Als gelesen markieren</button></td>"
      "<td style=\"width:20%\"><span class=\"fg-white bg-red\" id=\"I3elw 1\" style=\"line-height: 26px\">&nbsp;"
      "elw 1 </span>&nbsp;<span class=\"fg-red\" id=\"I3ELW 1\" style=\"line-height: 26px\">&nbsp;ELW 1 </span>"
      "&nbsp;<span style=\"line-height: 26px\">&nbsp;S2 </span>&nbsp;</td></tr>",
      // "B" colours; a reference links its chain; LF becomes a line break, CR stays.
      "<tr id=\"eintrag2\"><td style=\"width: 70px; background:#FE5C5C;\"><a href=\"#\" class=\"fg-dark\" "
      "onclick=\"showlageeintrag(2)\">2</a><br><small><a href=\"javascript:showauftrag(1)\" class=\"fg-darkRed\">"
      "<i class=\"mif-chevron-right\"></i> 1</a></small></td><td style=\"width: 90px;\"><small>02.01.2026 "
      "10:05:00</small></td><td style=\"width: 120px\">S2<br><small>bert</small></td><td><b><a href=\"#\" "
      "class=\"fg-dark\" onclick=\"showlageeintrag(2)\">Auftrag</a></b><button class=\"place-right button\" "
      "onclick=\"showlageeintrag(2)\">...</button><br><i> an: ELW 1</i><br>erste\r<br>zweite<br>dritte<br><button "
      "id=\"B2ELW 1\" class=\"button bg-yellow bg-hover-amber\" onclick=\"setnrstat('Erledigt','2')\">Als erledigt "
      "markieren</button></td><td style=\"width:20%\"><span class=\"bg-yellow\" id=\"I2ELW 1\" style=\"line-height: "
      "26px\">&nbsp;ELW 1 </span>&nbsp;</td></tr>",
      // "S" colours, attachment; the text cut at "###" joins its CR LF lines;
      // every recipient status.
      "<tr id=\"eintrag1\"><td style=\"width: 70px; background:#FAD3A9;\"><a href=\"#\" class=\"fg-dark\" "
      "onclick=\"showlageeintrag(1)\">1</a><i class=\"mif-attachment m-1\"></i></td><td style=\"width: 90px;\">"
      "<small>02.01.2026 10:00:00</small></td><td style=\"width: 120px\">Einsatzleitung<br><small>anna</small></td>"
      "<td><b><a href=\"#\" class=\"fg-dark\" onclick=\"showlageeintrag(1)\">Lagemeldung: Pegel</a></b><button "
      "class=\"place-right button\" onclick=\"showlageeintrag(1)\">...</button><br><i>von: Leitstelle über: "
      "Funk</i><br>Zeile 1<br>Zeile 2<b> [...]</b><br><button id=\"B1ELW 1\" class=\"button bg-darkRed "
      "bg-hover-red fg-white\" onclick=\"setnrstat('Gelesen','1')\">Als gelesen markieren</button></td><td "
      "style=\"width:20%\"><span class=\"fg-white bg-red\" id=\"I1ELW 1\" style=\"line-height: 26px\">&nbsp;ELW 1 "
      "</span>&nbsp;<span class=\"bg-yellow\" id=\"I1ELW 2\" style=\"line-height: 26px\">&nbsp;ELW 2 </span>&nbsp;"
      "<span class=\"bg-green\" id=\"I1Abschnitt Nord\" style=\"line-height: 26px\">&nbsp;Abschnitt Nord </span>"
      "&nbsp;<span style=\"line-height: 26px\">&nbsp;Lagedienst </span>&nbsp;<span class=\"fg-red\" id=\"I1S2\" "
      "style=\"line-height: 26px\">&nbsp;S2 </span>&nbsp;</td></tr>",
  };
  // Comparing the whole vector also fixes the order and the number of rows, so a row from
  // situation 2 would fail here.
  EXPECT_EQ(RowsOf(List()), expected);
}

TEST_F(CommandList, OwnFunctionInProgressOrDoneHasNoButton) {
  Message("1, 1, 1, NULL, 0, NULL, NULL, NOW(), 'x', 'y', 'z', NULL, NULL, NULL, 't'");
  for (const char* status : {"In Bearbeitung", "Erledigt"}) {
    // Each round needs a single recipient row, otherwise the status of the round before would
    // still count.
    db_->Exec("DELETE FROM LF_NACHRICHTEN_EMPF");
    Recipients(std::string("(1, 1, 'ELW 1', 'E', '") + status + "')");
    // Only the status button has an id as its first attribute; the "..." button starts with
    // "<button class=" and does not match.
    EXPECT_EQ(List().find("<button id="), std::string::npos) << status;
  }
}

TEST_F(CommandList, UserTextIsEscapedEverywhere) {
  // Each text column carries markup, quotes or template braces. The priority is S followed by a
  // quote, which must not be taken for "S", so that row's colour #FAD3A9 is among the forbidden
  // texts below.
  Message("1, 1, 1, 'S\"', 1, '<u>', 'alert(1)', NOW(), '<Funktion>', 'x\" onclick=\"y', '{----HIDE##}', "
          "'{if}\"a\"==\"a\"{then}b{endif}', '<img src=x>', '&', '<script>alert(1)</script>{sql}select 1{/sql} ### {x}'");
  Recipients("(1, 1, 'ELW 1\" onmouseover=\"alert(1)', 'E', 'Ungelesen'), (1, 1, 'ELW 1', 'I', 'Ungelesen')");
  session_.SetValue("funktion", "ELW 1");
  const std::string list = List();
  // The harmless words may stay in the list; what must not appear is the form with a raw bracket,
  // quote or brace, which would make them markup or a template command.
  for (const char* raw : {"<u>", "<Funktion>", "onclick=\"y", "{", "}", "<img", "<script",
                          "onmouseover=\"", "showauftrag(alert", "#FAD3A9"})
    EXPECT_EQ(list.find(raw), std::string::npos) << raw << "\n" << list;
  EXPECT_NE(list.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << list;
  EXPECT_NE(list.find("&#123;----HIDE##&#125;"), std::string::npos) << list;
  EXPECT_NE(list.find("<b> [...]</b>"), std::string::npos) << list;
  // A first reference that is not a number is passed as a quoted string, so the browser hands over
  // the text alert(1) instead of running it.
  EXPECT_NE(list.find("javascript:showauftrag(&apos;alert(1)&apos;)"), std::string::npos) << list;
}

TEST_F(CommandList, PagesOfTwentyFive) {
  for (int i = 1; i <= 60; ++i)
    Message(std::to_string(i) + ", 1, " + std::to_string(i) + ", NULL, 0, NULL, NULL, NOW(), 'f', 'u', 'b', NULL, "
            "NULL, NULL, 't'");
  // This message of situation 2 would show up as an additional number 1 if the paging ignored the
  // situation.
  Message("61, 2, 1, NULL, 0, NULL, NULL, NOW(), 'f', 'u', 'b', NULL, NULL, NULL, 't'");
  auto numbers = [&](const std::string& params) {
    std::vector<int> out;
    // The prefix <tr id="eintrag is 15 characters long, so the number starts at offset 15, and
    // stoi stops at the closing quote.
    for (const std::string& row : RowsOf(List(params))) out.push_back(std::stoi(row.substr(15)));
    return out;
  };
  // Counts down with both ends included: range(60, 36) gives 25 numbers, range(10, 1) gives ten.
  auto range = [](int from, int to) {
    std::vector<int> out;
    for (int i = from; i >= to; --i) out.push_back(i);
    return out;
  };
  EXPECT_EQ(numbers(""), range(60, 36));
  // An empty skip counts as 0 and gives the first page.
  EXPECT_EQ(numbers("skip=\r\n"), range(60, 36));
  EXPECT_EQ(numbers("skip=25\r\n"), range(35, 11));
  EXPECT_EQ(numbers("skip=50\r\n"), range(10, 1));
  EXPECT_TRUE(numbers("skip=60\r\n").empty());
  vektest::LogCapture log;
  // A skip that is not wholly a number is refused, not read up to its first wrong character: "2x"
  // does not become 2. The list is then empty and the error is logged.
  for (const char* bad : {"skip=-1\r\n", "skip=2x\r\n", "skip=1 OR 1=1\r\n"}) {
    EXPECT_EQ(List(bad), "") << bad;
    EXPECT_NE(log.Text().find("Fehler bei Makecommandlist: "), std::string::npos) << bad;
  }
  session_.SetValue("lageID", "-1");
  EXPECT_EQ(List(), "");
  // Situation 3 has no messages, which gives an empty text just as lageID -1 does.
  session_.SetValue("lageID", "3");
  EXPECT_EQ(List(), "");
}

TEST_F(CommandList, BadgeCountsOpenRowsOfTheOwnFunction) {
  // Messages 1 to 4 are open for "ELW 1", whatever their type, which makes the 4 in the badge.
  // Message 5 is done, 6 belongs to S2 and 7 to situation 2.
  Recipients("(1, 1, 'ELW 1', 'E', 'Ungelesen'), (1, 2, 'ELW 1', 'I', 'Ungelesen'), (1, 3, 'ELW 1', 'E', 'Gelesen'),"
             "(1, 4, 'ELW 1', 'E', 'In Bearbeitung'), (1, 5, 'ELW 1', 'E', 'Erledigt'), (1, 6, 'S2', 'E', 'Ungelesen'),"
             "(2, 7, 'ELW 1', 'E', 'Ungelesen')");
  // LF_NACHRICHTEN is empty in this test, so the count comes from the recipient rows alone.
  EXPECT_EQ(vek::MakeCommandInfo(&session_, pool()),
            "<a href=\"service.html?showlagesite=command&seite=1&records=25\" class=\"bg-dark-hover bg-darkRed "
            "fg-white\">4 <i class=\"mif-mail\"></i></a>");
  vek::WebSession none("n", "127.0.0.1");
  none.SetValue("lageID", "-1");
  none.SetValue("funktion", "ELW 1");
  EXPECT_EQ(vek::MakeCommandInfo(&none, pool()), "&nbsp;");
  // Nothing is open for this function, and the badge then becomes a blank rather than a 0.
  session_.SetValue("funktion", "Lagedienst");
  EXPECT_EQ(vek::MakeCommandInfo(&session_, pool()), "&nbsp;");
  EXPECT_EQ(vek::MakeCommandInfo(nullptr, pool()), "&nbsp;");
}

}  // namespace
