// The situation actions against the real database and the real telegram
// link: who may create, edit, close and reopen situations, which function
// rows the check boxes give, selecting the session's situation.
#include "lage_fixture.h"

namespace {

using namespace lagetest;

// Sends form actions on situations as anna_, who may change them, or as bert_, who at first may
// not, and checks three things after each: the answer text, the telegrams and what the tables or
// the session hold. Most tests walk through a table of cases without resetting the data between
// them, so the order of the cases matters where one changes what the next one finds.
class Situations : public LageTest {};

TEST_F(Situations, AdministratorsCreateAndEditWithAdmittedFunctions) {
  struct Case {
    const char* name;
    vektest::FormPairs form;
    std::vector<std::vector<std::string>> functionRows;  // LAGE, FUNKTION of the saved situation
    const char* allFunctions;
  };
  // The first case ticks "ELW" and "ELW 1", where one name begins the other, and each must give
  // its own row. The second ticks a box as well, but a situation for all functions keeps no rows.
  const Case cases[] = {
      // Only the exact "ON" admits; a form's own key and author are not used.
      {"new with boxes",
       {{"action", "addlage"}, {"keyvalue", "2"}, {"fieldNAME", "Hochwasser"}, {"fieldID", "99"},
        {"fieldADD_USER", "mallory"}, {"FunktionELW 1", "ON"}, {"FunktionS2", "on"}, {"FunktionELW", "ON"}},
       {{"ELW"}, {"ELW 1"}},
       "0"},
      {"new for all functions",
       {{"action", "addlage"}, {"fieldNAME", "Sturm"}, {"fieldALLFUNKTIONS", "1"}, {"FunktionELW 1", "ON"}},
       {},
       "1"},
  };
  for (const Case& c : cases) {
    const auto out = Act(c.form, anna_);
    // The new situation is the one with the highest ID. Had the form's fieldID been taken over,
    // this would read 99.
    const std::string id = Scalar("SELECT MAX(ID) FROM LF_LAGEN");
    EXPECT_NE(out.text.find("<h2>Neue Lage</h2>"), std::string::npos) << c.name << log_.Text();
    EXPECT_EQ(out.telegrams, Telegrams{"UPDATE|LF|LAGEN"}) << c.name;
    EXPECT_NE(id, "99") << c.name;
    // The author comes from anna's session, not from the form's "mallory".
    EXPECT_EQ(Scalar("SELECT CONCAT(ADD_USER, '/', ALLFUNKTIONS) FROM LF_LAGEN WHERE ID = " + id),
              std::string("anna/") + c.allFunctions)
        << c.name;
    EXPECT_EQ(Rows("SELECT FUNKTION FROM LF_FUNKTIONEN_LAGE WHERE LAGE = " + id + " ORDER BY FUNKTION"),
              c.functionRows)
        << c.name;
  }
  // The situation named by the form's keyvalue kept its row.
  EXPECT_EQ(Rows("SELECT FUNKTION FROM LF_FUNKTIONEN_LAGE WHERE LAGE = 2"),
            (std::vector<std::vector<std::string>>{{"ELW 1"}}));
}

TEST_F(Situations, EditRebuildsFunctionsAndFreigabeOpensToAll) {
  // freigabe "1" wins over the form's own fieldALLFUNKTIONS.
  auto out = Act({{"action", "editlage"}, {"keyvalue", "2"}, {"fieldALLFUNKTIONS", "0"}, {"freigabe", "1"},
                  {"FunktionS2", "ON"}, {"fieldNAME", "Stadtfest 2"}, {"fieldADD_USER", "mallory"}},
                 anna_);
  EXPECT_EQ(out.telegrams, Telegrams{"UPDATE|LF|LAGEN"});
  EXPECT_EQ(Scalar("SELECT CONCAT(NAME, '/', ALLFUNKTIONS, '/', ADD_USER) FROM LF_LAGEN WHERE ID = 2"),
            "Stadtfest 2/1/anna");
  // Opening to all removes the earlier row for ELW 1 and also ignores the ticked S2.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_FUNKTIONEN_LAGE WHERE LAGE = 2"), "0");

  // Without freigabe the form's own 0 stands, and the rows are built from the boxes again. "On" is
  // not the exact "ON", so ELW 2 gets none.
  out = Act({{"action", "editlage"}, {"keyvalue", "2"}, {"fieldALLFUNKTIONS", "0"}, {"FunktionS2", "ON"},
             {"FunktionELW 2", "On"}},
            anna_);
  EXPECT_EQ(Scalar("SELECT ALLFUNKTIONS FROM LF_LAGEN WHERE ID = 2"), "0");
  EXPECT_EQ(Rows("SELECT FUNKTION, AKTIV FROM LF_FUNKTIONEN_LAGE WHERE LAGE = 2"),
            (std::vector<std::vector<std::string>>{{"S2", "1"}}));

  // A key that names no situation saves nothing.
  out = Act({{"action", "editlage"}, {"keyvalue", "2 OR 1=1"}, {"fieldNAME", "alle"}}, anna_);
  EXPECT_EQ(out.text, "Fehler bei Insert.");
  EXPECT_TRUE(out.telegrams.empty());
  // The name would show up here if the key had been read as 2 or had reached the WHERE clause as
  // SQL.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_LAGEN WHERE NAME = 'alle'"), "0");
}

TEST_F(Situations, OnlyAdministratorsChangeSituations) {
  // The leading blank belongs to the answer, which is compared exactly.
  const std::string noCreate = " Keine Berechtigung zum Erstellen von Lagen.";
  const std::string noAdmin = " Keine Berechtigung als Lageadministrator.";
  struct Case {
    vektest::FormPairs form;
    std::string answer;
  };
  const Case cases[] = {
      {{{"action", "addlage"}, {"fieldNAME", "X"}}, noCreate},
      {{{"action", "editlage"}, {"keyvalue", "2"}, {"fieldNAME", "X"}}, noCreate},
      {{{"action", "closelage"}, {"lageid", "2"}}, noAdmin},
      {{{"action", "addlfeinsatz"}, {"einsatznummer", "7"}, {"lageid", "1"}},
       "Keine Berechtigung zum Bearbeiten von Lagen!"},
  };
  for (const Case& c : cases) {
    const auto out = Act(c.form, bert_);
    EXPECT_EQ(out.text, c.answer);
    EXPECT_TRUE(out.telegrams.empty());
  }
  // Name and AKTIV are joined, so "Stadtfest1" shows that situation 2 was neither renamed nor
  // closed, and the missing "X" that none was created.
  EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(CONCAT(NAME, AKTIV) ORDER BY ID) FROM LF_LAGEN"),
            "Unwetter1,Stadtfest1,Altlage0");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_EINSAETZE"), "0");

  // "*ALLUSERS*" makes every user an administrator.
  db_->Exec("INSERT INTO BENUTZER (BENUTZERNAME, LAGEADMIN) VALUES ('*ALLUSERS*', 1)");
  // The same request by bert_ was refused in the table above; only the new row makes the
  // difference.
  EXPECT_EQ(Act({{"action", "closelage"}, {"lageid", "2"}}, bert_).telegrams, Telegrams{"UPDATE|LF|CLOSE|2"});
}

TEST_F(Situations, CloseAndReopen) {
  struct Case {
    vektest::FormPairs form;
    bool page;
    Telegrams telegrams;
    const char* aktiv;  // of situation 2 afterwards
  };
  // Each case starts from the state the one before left. The first closes situation 2, the unknown
  // reopen value "2" leaves it closed, and "1" opens it again without a telegram. The last two
  // must then leave it open, as "2;1" is not read as 2.
  const Case cases[] = {
      {{{"action", "closelage"}, {"lageid", "2"}}, true, {"UPDATE|LF|CLOSE|2"}, "0"},
      {{{"action", "closelage"}, {"lageid", "2"}, {"reopen", "2"}}, false, {}, "0"},
      {{{"action", "closelage"}, {"lageid", "2"}, {"reopen", "1"}}, true, {}, "1"},
      {{{"action", "closelage"}}, false, {}, "1"},
      {{{"action", "closelage"}, {"lageid", "2;1"}}, false, {}, "1"},
  };
  for (const Case& c : cases) {
    const auto out = Act(c.form, anna_);
    if (c.page)
      EXPECT_NE(out.text.find("<h2>Lagen</h2>"), std::string::npos) << log_.Text();
    else
      EXPECT_EQ(out.text, "Keine Lage ausgewählt.");
    EXPECT_EQ(out.telegrams, c.telegrams);
    EXPECT_EQ(Scalar("SELECT AKTIV FROM LF_LAGEN WHERE ID = 2"), c.aktiv);
  }
}

TEST_F(Situations, SelectSetsTheSessionSituation) {
  struct Case {
    // A pointer, so that the action changes the fixture's own session and the check afterwards
    // reads that same one.
    vek::WebSession* session;
    const char* lageid;
    const char* answer;  // nullptr: the message page
    const char* sessionAfter;
  };
  // The refused selections come first and must leave anna's session at 1. An ID without a
  // situation, 9, gets the same answer as the inactive 3. "01" is accepted and stored as "1", so
  // the session holds the plain number.
  const Case cases[] = {
      {&anna_, "", "Die Lage kann nicht ausgewählt werden.", "1"},
      {&anna_, "3", "Die Lage ist nicht aktiv.", "1"},
      {&anna_, "9", "Die Lage ist nicht aktiv.", "1"},
      {&bert_, "2", "Keine Berechtigung für diese Lage.", "1"},
      {&anna_, "2", nullptr, "2"},
      {&bert_, "01", nullptr, "1"},
  };
  for (const Case& c : cases) {
    const auto out = Act({{"action", "lageselect"}, {"lageid", c.lageid}}, *c.session);
    if (c.answer)
      EXPECT_EQ(out.text, c.answer) << c.lageid;
    else
      EXPECT_NE(out.text.find("id=\"nachrichtenliste\""), std::string::npos) << c.lageid << log_.Text();
    EXPECT_EQ(c.session->Value("lageid"), c.sessionAfter) << c.lageid;
    EXPECT_TRUE(out.telegrams.empty());
  }
}

}  // namespace
