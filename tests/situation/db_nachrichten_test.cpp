// The message actions against the real database and the real telegram
// link: new messages with numbering, subject, reference chain, task mark,
// checksum and recipients; the recipient status table; added recipients;
// tags; attaching operations with their journal. Requests that try to write
// the system's columns or another situation's messages change nothing.
#include <algorithm>
#include <cctype>
#include <deque>
#include <thread>

#include "lage_fixture.h"

namespace {

using namespace lagetest;
using RowList = std::vector<std::vector<std::string>>;

// Posts forms for a session to the message actions and compares the answer, the telegrams and the
// rows left in the tables. Write creates messages through the action itself, while Seed and
// Recipient insert rows directly to set up a given starting state. Most tests act as anna in
// situation 1 and use rows of another situation to show that they stay untouched. Two tests call
// doaction from several threads at once, each with a session of its own, and look at the tables
// only after joining them.
class Messages : public LageTest {
 protected:
  // A new message of the session; its ID.
  std::string Write(vek::WebSession& s, vektest::FormPairs extra = {}, const std::string& typ = "Lagemeldung") {
    vektest::FormPairs form = {{"action", "savenachricht"}, {"betrefftyp", typ}, {"fieldINHALT", "Text"}};
    // Extra pairs go behind the defaults. When a field occurs twice, the later value is the one
    // stored: a test that passes fieldINHALT again finds its own text in the row, not "Text".
    form.insert(form.end(), extra.begin(), extra.end());
    return Act(form, s).text;
  }
  // A message row written directly (situation, number, ERSTBEZUG).
  static std::string Seed(int lage, int nummer, const std::string& erstbezug = "") {
    // AUFTRAG starts as 0, so a later "1" shows that an action has marked the message.
    db_->Exec("INSERT INTO LF_NACHRICHTEN (LAGE, NUMMER, ERSTBEZUG, AUFTRAG) VALUES (" + std::to_string(lage) +
              ", " + std::to_string(nummer) + ", '" + erstbezug + "', 0)");
    // The highest ID belongs to the new row only while nobody else inserts, so this helper must
    // not run beside parallel writers.
    return Scalar("SELECT MAX(ID) FROM LF_NACHRICHTEN");
  }
  static std::string Recipient(const std::string& message, const std::string& name, const std::string& typ,
                               const std::string& status, int lage = 1) {
    // GELESEN_USER is preset to 'frueher' whatever the status, so that a test can tell a kept user
    // from one overwritten by the action.
    db_->Exec("INSERT INTO LF_NACHRICHTEN_EMPF (LAGE, NACHRICHT, EMPFAENGER, TYP, STATUS, GELESEN_USER) VALUES (" +
              std::to_string(lage) + ", " + message + ", '" + name + "', '" + typ + "', '" + status +
              "', 'frueher')");
    return Scalar("SELECT MAX(ID) FROM LF_NACHRICHTEN_EMPF");
  }
};

TEST_F(Messages, NewMessageStoresTheSessionAuthorSubjectChecksumAndRecipients) {
  // The lists hold blanks and empty entries on purpose: "ELW 1; ELW 2;;" gives two recipients of
  // type E, and "S2 " from the info list is stored without its blank as type I.
  const auto out = Act({{"action", "savenachricht"},
                        {"betrefftyp", "Lagemeldung"},
                        {"betreff", "Pegel"},
                        {"fieldINHALT", "insert Pegel steigt~~zeilenumbruch<b>2,40 m</b>"},
                        {"fieldVON", "Pegelstelle"},
                        {"fieldVORRANG", "S"},
                        {"zugewiesen", "ELW 1; ELW 2;;"},
                        {"info", "ELW;S2 ; ELW 1"}},
                       anna_);
  const std::string id = Scalar("SELECT MAX(ID) FROM LF_NACHRICHTEN");
  EXPECT_EQ(out.text, id) << log_.Text();
  EXPECT_EQ(out.telegrams, Telegrams{"UPDATE|LF|NEWMSG|1"});
  // SQL recomputes the checksum from the stored columns and yields 1 on a match. This shows that
  // the hash covers the final text, after ~~zeilenumbruch has become a line break, and the time as
  // the table holds it.
  EXPECT_EQ(Rows("SELECT LAGE, NUMMER, ADD_USER, ADD_FUNKTION, BETREFF, INHALT, VON, VORRANG, ALLGEMEIN, "
                 "CHECKSUM = SHA2(CONCAT(ADD_TIME, ADD_USER, 'QRZ', INHALT), 256) FROM LF_NACHRICHTEN"),
            (RowList{{"1", "1", "anna", "ELW 1", "Lagemeldung: Pegel", "insert Pegel steigt\n<b>2,40 m</b>",
                      "Pegelstelle", "S", "0", "1"}}));
  // "ELW" is part of the assigned "ELW 1" and is skipped; so is "ELW 1" itself.
  EXPECT_EQ(Rows("SELECT EMPFAENGER, TYP, STATUS, LAGE FROM LF_NACHRICHTEN_EMPF WHERE NACHRICHT = " + id +
                 " ORDER BY ID"),
            (RowList{{"ELW 1", "E", "Ungelesen", "1"}, {"ELW 2", "E", "Ungelesen", "1"}, {"S2", "I", "Ungelesen", "1"}}));
}

TEST_F(Messages, NumbersRunPerSituation) {
  Login(bert_, "bert", "ELW 1", "2");
  // anna writes in situation 1 and bert in situation 2, in turns, so a counter shared by both
  // would show up as gaps in either sequence.
  for (vek::WebSession* s : {&anna_, &anna_, &bert_, &anna_, &bert_}) Write(*s);
  db_->Exec("INSERT INTO LF_NACHRICHTEN (LAGE) VALUES (1)");  // a writer of its own, not numbered yet
  // The unnumbered row still takes a place. Situation 1 holds 1, 2, 3 and that row, so the new
  // message becomes 5, where the highest number plus one would give 4.
  Write(anna_);
  EXPECT_EQ(Rows("SELECT LAGE, NUMMER FROM LF_NACHRICHTEN ORDER BY ID"),
            (RowList{{"1", "1"}, {"1", "2"}, {"2", "1"}, {"1", "3"}, {"2", "2"}, {"1", ""}, {"1", "5"}}));
}

TEST_F(Messages, ReferenceChainAndTaskMark) {
  Seed(1, 1);
  Seed(1, 2);                          // the chain starts here (empty ERSTBEZUG)
  Seed(1, 5, "2");                     // refers to 2
  // A lookup by number alone could hit this row instead of the one in situation 1 and miss that 5
  // leads back to 2.
  const std::string other = Seed(2, 5, "");  // number 5 of another situation
  struct Case {
    // Sent as betrefftyp and also expected as the whole subject, because these forms carry no
    // betreff.
    const char* typ;
    const char* bezug;
    const char* storedBezug;
    const char* erstbezug;
    const char* auftrag;
    const char* markedTwo;  // AUFTRAG of message number 2 afterwards
  };
  const Case cases[] = {
      {"Lagemeldung", "5", "5", "2", "0", "0"},
      {"Lagemeldung", "abc", "", "", "0", "0"},   // not a number: stored empty, no chain
      {"Auftrag", "9", "9", "", "1", "0"},        // no such number: no chain, nothing marked
      {"Auftrag", "5", "5", "2", "1", "1"},       // a task marks the chain's first message
  };
  // The cases share the seeded rows and their order matters: the last one marks message 2 for
  // good, so a case expecting "0" there has to run before it.
  for (const Case& c : cases) {
    const std::string id = Write(anna_, {{"fieldBEZUG", c.bezug}}, c.typ);
    EXPECT_EQ(Rows("SELECT COALESCE(BEZUG, ''), COALESCE(ERSTBEZUG, ''), AUFTRAG, BETREFF FROM LF_NACHRICHTEN "
                   "WHERE ID = " + id),
              (RowList{{c.storedBezug, c.erstbezug, c.auftrag, c.typ}}))
        << c.typ << " " << c.bezug << log_.Text();
    EXPECT_EQ(Scalar("SELECT AUFTRAG FROM LF_NACHRICHTEN WHERE LAGE = 1 AND NUMMER = 2"), c.markedTwo);
  }
  EXPECT_EQ(Scalar("SELECT AUFTRAG FROM LF_NACHRICHTEN WHERE ID = " + other), "0");
}

TEST_F(Messages, TheFormCannotWriteSystemColumnsOrAnotherMessage) {
  const std::string older = Seed(2, 1);
  // keyvalue and fieldID aim the save at the existing row of situation 2. The fields after them
  // try to set columns that the action fills itself; only the text and the recipient may get
  // through.
  const std::string id = Write(anna_, {{"keyvalue", older},
                                       {"fieldID", older},
                                       {"fieldLAGE", "2"},
                                       {"fieldNUMMER", "99"},
                                       {"fieldADD_USER", "mallory"},
                                       {"fieldADD_FUNKTION", "Leitstelle"},
                                       {"fdateADD_TIME", "01.01.2020 10:00"},
                                       {"fieldALLGEMEIN", "1"},
                                       {"fieldANLAGE", "1"},
                                       {"fieldCHECKSUM", "0000"},
                                       {"fieldINHALT", "zweiter Text"},
                                       {"zugewiesen", "S2"}});
  // The comparisons below tell the two messages apart by ID alone, so they mean nothing if both
  // are the same row.
  ASSERT_NE(id, older);
  // The posted time lies in 2020, so YEAR(ADD_TIME) > 2020 is 1 only if the action used its own
  // time. The checksum must likewise match the real author and time, not the posted 0000.
  EXPECT_EQ(Rows("SELECT LAGE, NUMMER, ADD_USER, ADD_FUNKTION, YEAR(ADD_TIME) > 2020, ALLGEMEIN, ANLAGE, INHALT, "
                 "CHECKSUM = SHA2(CONCAT(ADD_TIME, ADD_USER, 'QRZ', INHALT), 256) FROM LF_NACHRICHTEN WHERE ID = " + id),
            (RowList{{"1", "1", "anna", "ELW 1", "1", "0", "0", "zweiter Text", "1"}}))
      << log_.Text();
  EXPECT_EQ(Rows("SELECT LAGE, NUMMER, COALESCE(INHALT, '') FROM LF_NACHRICHTEN WHERE ID = " + older),
            (RowList{{"2", "1", ""}}));
  // The list equals the new ID only if there is exactly one recipient row and it belongs to the
  // new message.
  EXPECT_EQ(Scalar("SELECT GROUP_CONCAT(NACHRICHT) FROM LF_NACHRICHTEN_EMPF"), id);
}

TEST_F(Messages, RefusedWithoutAnActiveAdmittedSituation) {
  const std::string refusal =
      "Fehler: Keine Berechtigung für diese Lage.<br> Gegebenenfalls ist diese Lage bereits abgeschlossen.";
  struct Case {
    const char* lage;
    const char* funktion;
  };
  // S2 is refused in situation 2, where ELW 1 may write, as the numbering test shows; this case is
  // therefore about the function, not the situation.
  for (const Case& c : {Case{"3", "ELW 1"}, Case{"2", "S2"}, Case{"-1", "ELW 1"}, Case{"9", "ELW 1"}}) {
    Login(bert_, "bert", c.funktion, c.lage);
    for (const char* action : {"savenachricht", "setnachrichtstatus"}) {
      // One form serves both actions: the content is for saving, ID and status are for the status
      // change.
      const auto out = Act({{"action", action}, {"fieldINHALT", "x"}, {"ID", "1"}, {"status", "Gelesen"}}, bert_);
      EXPECT_EQ(out.text, refusal) << c.lage << " " << action;
      EXPECT_TRUE(out.telegrams.empty());
    }
  }
  // Scalar returns strings, so the plus joins them: "00" means that both tables are empty.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN") + Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN_VERLAUF_EMPF"),
            "00");
}

TEST_F(Messages, StatusTable) {
  struct Case {
    const char* typ;
    const char* from;
    // The word as posted, with an underscore in place of the blank. In_Bearbeitung is stored as
    // "In Bearbeitung", while the spelling with a blank is refused, as is a lower-case gelesen.
    const char* word;
    const char* to;
    const char* answer;
    const char* timeColumn;  // set by the move (with the user anna), or nullptr
  };
  const Case cases[] = {
      {"E", "Ungelesen", "Gelesen", "Gelesen", "ok", "GELESEN"},
      {"E", "Gelesen", "Gelesen", "Gelesen", "ok", nullptr},
      {"E", "Gelesen", "In_Bearbeitung", "In Bearbeitung", "ok", "INPROGRESS"},
      {"E", "Ungelesen", "In_Bearbeitung", "Ungelesen", "ok", nullptr},
      {"E", "Ungelesen", "Erledigt", "Ungelesen", "ok", nullptr},
      {"I", "Ungelesen", "Erledigt", "Erledigt", "ok", "ERLEDIGT"},
      {"E", "In Bearbeitung", "Erledigt", "Erledigt", "ok", "ERLEDIGT"},
      {"E", "Erledigt", "Erledigt", "Erledigt", "ok", "ERLEDIGT"},
      {"E", "Erledigt", "Ungelesen", "Ungelesen", "ok", nullptr},
      {"E", "Gelesen", "In Bearbeitung", "Gelesen", "Falsche Parameter!", nullptr},
      {"E", "Ungelesen", "gelesen", "Ungelesen", "Falsche Parameter!", nullptr},
  };
  int number = 0;  // one message per case, each with a number of its own
  for (const Case& c : cases) {
    const std::string message = Seed(1, ++number);
    const std::string row = Recipient(message, "ELW 1", c.typ, c.from);
    // A second recipient of the same message with the same type and status. It must keep its
    // status, because a session moves only the row of its own function.
    const std::string others = Recipient(message, "S2", c.typ, c.from);
    // Emptied for each case, so that the history check at the end of the loop sees this request's
    // entry alone.
    db_->Exec("DELETE FROM LF_NACHRICHTEN_VERLAUF_EMPF");
    const auto out = Act({{"action", "setnachrichtstatus"}, {"ID", message}, {"status", c.word}}, anna_);
    const std::string what = std::string(c.typ) + " " + c.from + " -> " + c.word;
    EXPECT_EQ(out.text, c.answer) << what;
    // The telegram goes out in every case, even when the word is refused or the status stays as it
    // was.
    EXPECT_EQ(out.telegrams, Telegrams{"UPDATE|LF|UPDATEMSG|1|" + message}) << what;
    EXPECT_EQ(Scalar("SELECT STATUS FROM LF_NACHRICHTEN_EMPF WHERE ID = " + row), c.to) << what;
    EXPECT_EQ(Scalar("SELECT STATUS FROM LF_NACHRICHTEN_EMPF WHERE ID = " + others), c.from) << what;
    // The earlier user stays ("Ungelesen" keeps times and users).
    EXPECT_EQ(Scalar("SELECT GELESEN_USER FROM LF_NACHRICHTEN_EMPF WHERE ID = " + row),
              c.timeColumn && std::string(c.timeColumn) == "GELESEN" ? "anna" : "frueher")
        << what;
    // The query joins the user and the test for a set time into one value: "anna1" means that anna
    // is entered and the time is not NULL.
    if (c.timeColumn)
      EXPECT_EQ(Scalar(std::string("SELECT CONCAT(") + c.timeColumn + "_USER, " + c.timeColumn +
                       "_TIME IS NOT NULL) FROM LF_NACHRICHTEN_EMPF WHERE ID = " + row),
                "anna1")
          << what;
    // The history keeps the word as posted, not the status reached. It gets its row for moves that
    // are not made and for refused words too.
    EXPECT_EQ(Rows("SELECT LAGE, NACHRICHT, EMPFAENGER, STATUS FROM LF_NACHRICHTEN_VERLAUF_EMPF"),
              (RowList{{"1", message, "ELW 1", c.word}}))
        << what;
  }
}

TEST_F(Messages, StatusOfAnotherSituationsMessageChangesNothing) {
  const std::string message = Seed(2, 1);
  // The recipient has the same function as anna's session, so only the situation separates this
  // row from one she may change.
  const std::string row = Recipient(message, "ELW 1", "E", "Ungelesen", 2);
  const auto out = Act({{"action", "setnachrichtstatus"}, {"ID", message}, {"status", "Gelesen"}}, anna_);
  EXPECT_EQ(out.text, "ok");
  EXPECT_EQ(Scalar("SELECT STATUS FROM LF_NACHRICHTEN_EMPF WHERE ID = " + row), "Ungelesen");
  // The telegram names the session's situation 1, although the message belongs to situation 2.
  EXPECT_EQ(out.telegrams, Telegrams{"UPDATE|LF|UPDATEMSG|1|" + message});
  // A value that is not a number names no message at all.
  const auto bad = Act({{"action", "setnachrichtstatus"}, {"ID", message + " OR 1=1"}, {"status", "Gelesen"}}, anna_);
  EXPECT_EQ(bad.text, "Falsche Parameter!");
  EXPECT_TRUE(bad.telegrams.empty());
  // The one row comes from the first request, which is recorded although it changed no recipient;
  // the malformed ID adds none.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN_VERLAUF_EMPF"), "1");
}

TEST_F(Messages, AddedRecipientsAndTypeChanges) {
  const std::string message = Seed(1, 1);
  const std::string foreign = Seed(2, 1);
  const std::string update = "UPDATE|LF|UPDATEMSG|1|" + message;
  struct Case {
    vektest::FormPairs form;
    std::string answer;
    Telegrams telegrams;
    RowList rows;  // recipients of the message afterwards
  };
  const Case cases[] = {
      {{{"id", message}, {"funktion", "S2"}, {"typ", "I"}}, "ok", {update}, {{"S2", "I", "Ungelesen"}}},
      {{{"id", message}, {"funktion", "S2"}, {"typ", "I"}}, "\"S2\" ist bereits vorhanden.", {},
       {{"S2", "I", "Gelesen"}}},
      // The type changes, the status stays.
      {{{"id", message}, {"funktion", "S2"}, {"typ", "E"}}, "ok", {update}, {{"S2", "E", "Gelesen"}}},
      {{{"id", foreign}, {"funktion", "S2"}, {"typ", "E"}}, "Falsche Parameter!", {}, {{"S2", "E", "Gelesen"}}},
  };
  for (const Case& c : cases) {
    vektest::FormPairs form = {{"action", "makesichtung"}};
    form.insert(form.end(), c.form.begin(), c.form.end());
    const auto out = Act(form, anna_);
    EXPECT_EQ(out.text, c.answer);
    EXPECT_EQ(out.telegrams, c.telegrams) << c.answer;
    EXPECT_EQ(Rows("SELECT EMPFAENGER, TYP, STATUS FROM LF_NACHRICHTEN_EMPF WHERE NACHRICHT = " + message), c.rows);
    // Marks the recipients as read between the cases. A duplicate or a type change that wrote the
    // row anew would show up as Ungelesen in the next comparison.
    db_->Exec("UPDATE LF_NACHRICHTEN_EMPF SET STATUS = 'Gelesen'");
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN_EMPF WHERE NACHRICHT = " + foreign), "0");
  // With no situation chosen this action has a short answer of its own, not the long refusal that
  // savenachricht gives.
  Login(anna_, "anna", "ELW 1", "-1");
  EXPECT_EQ(Act({{"action", "makesichtung"}, {"id", message}, {"funktion", "ELW"}, {"typ", "E"}}, anna_).text,
            "Keine Lage aktiv.");
}

TEST_F(Messages, TagsAreSetOnceRemovedAndNeverAnnounced) {
  const std::string message = Seed(1, 1);
  const std::string foreign = Seed(2, 1);
  struct Case {
    vektest::FormPairs form;
    const char* answer;
    const char* tags;  // of the message afterwards
  };
  // The cases run on the same message in sequence. Removing a tag that was never set, such as
  // Strom, is still answered with ok and leaves Wetter in place.
  const Case cases[] = {
      {{{"nachricht", message}, {"tag", "Wetter"}}, "ok", "Wetter:anna"},
      {{{"nachricht", message}, {"tag", "Wetter"}}, "Tag bereits gesetzt.", "Wetter:anna"},
      {{{"nachricht", message}, {"tag", "Strom"}, {"delete", "1"}}, "ok", "Wetter:anna"},
      {{{"nachricht", foreign}, {"tag", "Fremd"}}, "Falsche Parameter!", "Wetter:anna"},
      {{{"nachricht", message}, {"tag", "Wetter"}, {"delete", "1"}}, "ok", ""},
  };
  for (const Case& c : cases) {
    vektest::FormPairs form = {{"action", "settag"}};
    form.insert(form.end(), c.form.begin(), c.form.end());
    const auto out = Act(form, anna_);
    EXPECT_EQ(out.text, c.answer);
    EXPECT_TRUE(out.telegrams.empty());
    // GROUP_CONCAT over no rows gives NULL, which COALESCE turns into the empty string expected
    // after the last removal.
    EXPECT_EQ(Scalar("SELECT COALESCE(GROUP_CONCAT(CONCAT(TAG, ':', ADD_USER)), '') FROM LF_NACHRICHTEN_TAGS "
                     "WHERE NACHRICHT = " + message),
              c.tags);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN_TAGS WHERE NACHRICHT = " + foreign), "0");
  Login(anna_, "anna", "ELW 1", "-1");
  EXPECT_EQ(Act({{"action", "settag"}, {"nachricht", message}, {"tag", "x"}}, anna_).text, "Keine Lage aktiv.");
}

TEST_F(Messages, AttachingAnOperationCopiesItsJournal) {
  // Two messages already exist in situation 3, so the copied entries have to continue with number
  // 3.
  Seed(3, 1);
  Seed(3, 2);
  // The entry of operation 8 lies between those of 7 and must not be copied. The checksum 'x'
  // marks the seeded rows, so that the entry written by the action can be picked out later.
  db_->Exec("INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, ADD_TIMESTAMP, TYP, VON, AN, EINTRAG, CHECKSUM) VALUES "
            "(7, 'carl', '2026-01-02 10:00:00', 'Lagemeldung', 'ELW 1', 'Leitstelle', 'Feuer aus', 'x'),"
            "(8, 'carl', '2026-01-02 10:01:00', 'Auftrag', NULL, NULL, 'anderer Einsatz', 'x'),"
            "(7, 'dora', '2026-01-02 10:05:00', 'Auftrag', 'ELW 1', 'HLF', 'Nachlöschen', 'x'),"
            "(7, 'carl', '2026-01-02 10:09:00', 'Rückmeldung', NULL, NULL, 'Einsatzstelle übergeben', 'x')");
  // Situation 3 is closed: the operation is attached all the same.
  const auto out = Act({{"action", "addlfeinsatz"}, {"einsatznummer", "7"}, {"lageid", "3"}, {"addetb", "1"}}, anna_);
  EXPECT_EQ(out.text, "OK") << log_.Text();
  EXPECT_EQ(out.telegrams, Telegrams{"EINSATZ|VERLAUF|7"});
  EXPECT_EQ(Rows("SELECT EINSATZNUMMER, LFID FROM LF_EINSAETZE"), (RowList{{"7", "3"}}));
  // The copies keep the author and time of the journal entry instead of anna's, carry the
  // operation number in the subject and get no checksum. An empty sender in the journal stays
  // empty.
  EXPECT_EQ(Rows("SELECT NUMMER, ADD_USER, ADD_FUNKTION, ADD_TIME, BETREFF, COALESCE(VON, ''), INHALT, "
                 "CHECKSUM IS NULL FROM LF_NACHRICHTEN WHERE LAGE = 3 AND NUMMER > 2 ORDER BY ID"),
            (RowList{{"3", "carl", "ETB-Doku", "2026-01-02 10:00:00", "Lagemeldung (Einsatz 7)", "ELW 1", "Feuer aus", "1"},
                     {"4", "dora", "ETB-Doku", "2026-01-02 10:05:00", "Auftrag (Einsatz 7)", "ELW 1", "Nachlöschen", "1"},
                     {"5", "carl", "ETB-Doku", "2026-01-02 10:09:00", "Rückmeldung (Einsatz 7)", "",
                      "Einsatzstelle übergeben", "1"}}));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN_EMPF"), "0");
  // Leaving out the rows with 'x' leaves the one entry that the action added to the operation's
  // own journal, under anna's name and with a valid checksum.
  EXPECT_EQ(Rows("SELECT ADD_USER, TYP, EINTRAG, CHECKSUM = SHA2(CONCAT(ADD_TIMESTAMP, ADD_USER, 'QRZ', EINTRAG), 256) "
                 "FROM EINSATZVERLAUF WHERE CHECKSUM <> 'x'"),
            (RowList{{"anna", "Einsatz in Lage übernommen", "Der Einsatz wurde der Lage 3 zugeordnet", "1"}}));

  struct Case {
    vektest::FormPairs form;
    const char* answer;
  };
  // Operation 7 now belongs to situation 3, so attaching it to situation 1 is refused as well: an
  // operation can be in one situation only.
  const Case refused[] = {
      {{{"einsatznummer", "7"}, {"lageid", "1"}}, "Der Einsatz ist bereits einer Lage zugeordnet!"},
      {{{"lageid", "1"}}, "Keine Einsatznummer angegeben."},
      {{{"einsatznummer", "8"}}, "Fehlerhafte Lageid angegeben."},
  };
  for (const Case& c : refused) {
    vektest::FormPairs form = {{"action", "addlfeinsatz"}};
    form.insert(form.end(), c.form.begin(), c.form.end());
    const auto r = Act(form, anna_);
    EXPECT_EQ(r.text, c.answer);
    EXPECT_TRUE(r.telegrams.empty());
  }
  // Without addetb nothing is copied.
  EXPECT_EQ(Act({{"action", "addlfeinsatz"}, {"einsatznummer", "8"}, {"lageid", "1"}}, anna_).text, "OK");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN WHERE LAGE = 1"), "0");
}

TEST_F(Messages, ParallelWritersGetEveryAcknowledgedMessageWholeAndNumbersOneToN) {
  constexpr int kWriters = 32;
  constexpr int kEach = 4;
  // A deque leaves its elements in place when it grows at the end, so the sessions are never moved
  // and their addresses stay valid for the threads.
  std::deque<vek::WebSession> sessions;
  for (int i = 0; i < kWriters; ++i) {
    sessions.emplace_back("p" + std::to_string(i), "127.0.0.1");
    Login(sessions.back(), "w" + std::to_string(i), "ELW 1", "1");
  }
  // Sized before the threads start. Each thread appends only to the list at its own index, so no
  // lock is needed.
  std::vector<std::vector<std::string>> answers(kWriters);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i)
    threads.emplace_back([&, i] {
      for (int k = 0; k < kEach; ++k) {
        vek::http::HttpRequest request(
            "POST", "/service.html", {{"Content-Type", "application/x-www-form-urlencoded"}},
            vektest::FormEncode({{"action", "savenachricht"}, {"betrefftyp", "Lagemeldung"},
                                 {"betreff", "w" + std::to_string(i)}, {"fieldINHALT", "Text"},
                                 {"zugewiesen", "ELW 1;ELW 2"}, {"info", "S2"}}),
            "127.0.0.1", 40000, false);
        vek::http::HttpResponse response;
        vek::doaction(request, response, &sessions[i]);
        answers[i].push_back(response.text());
      }
    });
  // The answers may be read only after the joins; before that the threads are still writing them.
  for (auto& t : threads) t.join();
  int acknowledged = 0;
  for (const auto& list : answers)
    for (const std::string& a : list) {
      ASSERT_FALSE(a.empty()) << log_.Text();
      // A stored message is answered with its ID, so anything but digits is an error text and ends
      // the test with the log.
      ASSERT_TRUE(std::all_of(a.begin(), a.end(), ::isdigit)) << a;
      ++acknowledged;
    }
  ASSERT_EQ(acknowledged, kWriters * kEach);
  // Numbers 1..n in the order of the IDs, each message with subject and
  // its three recipients.
  const auto rows = Rows("SELECT m.NUMMER, m.BETREFF, COUNT(e.ID) FROM LF_NACHRICHTEN m LEFT JOIN "
                         "LF_NACHRICHTEN_EMPF e ON e.NACHRICHT = m.ID WHERE m.LAGE = 1 GROUP BY m.ID ORDER BY m.ID");
  // Equal counts mean that no message was stored without being acknowledged: 32 writers with 4
  // messages each give 128 rows. The left join keeps a message without recipients in the list,
  // where it would show up with a count of 0.
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(acknowledged));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Row 0 must carry number 1, row 1 number 2 and so on, which rules out gaps, duplicates and
    // numbers given in another order than the IDs.
    EXPECT_EQ(rows[i][0], std::to_string(i + 1));
    EXPECT_EQ(rows[i][1].rfind("Lagemeldung: w", 0), 0u) << rows[i][1];
    // ELW 1 and ELW 2 from the assigned list and S2 from the info list.
    EXPECT_EQ(rows[i][2], "3");
  }
}

TEST_F(Messages, AMessageThatCannotBeStoredWholeLeavesNothing) {
  Write(anna_);  // number 1
  // A recipient name longer than its column fails after the message row.
  const auto out = Act({{"action", "savenachricht"}, {"betrefftyp", "Lagemeldung"}, {"fieldINHALT", "Text"},
                        {"zugewiesen", "ELW 1;" + std::string(300, 'x')}},
                       anna_);
  EXPECT_EQ(out.text, "Fehler: Die Daten wurden nicht gespeichert.");
  EXPECT_TRUE(out.telegrams.empty());
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN"), "1");
  // ELW 1 comes first in the list and would fit its column, but its row must be gone too, along
  // with the message.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_NACHRICHTEN_EMPF"), "0");
  EXPECT_NE(log_.Text().find("Fehler savenachricht: "), std::string::npos) << log_.Text();
  // The next message takes the number that was not used.
  Write(anna_);
  EXPECT_EQ(Rows("SELECT NUMMER FROM LF_NACHRICHTEN ORDER BY ID"), (RowList{{"1"}, {"2"}}));
}

TEST_F(Messages, AttachingTheSameOperationAtOnceAttachesAndCopiesItOnce) {
  db_->Exec("INSERT INTO EINSATZVERLAUF (EINSATZNUMMER, ADD_USER, TYP, EINTRAG, CHECKSUM) VALUES "
            "(9, 'carl', 'Lagemeldung', 'eins', 'x'), (9, 'carl', 'Lagemeldung', 'zwei', 'x')");
  constexpr int kAttempts = 6;
  // One slot per thread, created in advance, so that the threads write without a lock and never
  // resize the vector.
  std::vector<std::string> answers(kAttempts);
  std::vector<std::thread> threads;
  for (int i = 0; i < kAttempts; ++i)
    threads.emplace_back([&, i] {
      vek::WebSession s("a" + std::to_string(i), "127.0.0.1");
      Login(s, "Anna", "ELW 1", "1");
      vek::http::HttpRequest request(
          "POST", "/service.html", {{"Content-Type", "application/x-www-form-urlencoded"}},
          vektest::FormEncode({{"action", "addlfeinsatz"}, {"einsatznummer", "9"}, {"lageid", "1"}, {"addetb", "1"}}),
          "127.0.0.1", 40000, false);
      vek::http::HttpResponse response;
      vek::doaction(request, response, &s);
      answers[i] = response.text();
    });
  for (auto& t : threads) t.join();
  // Exactly one of the six attempts may win; the other five must get the ordinary refusal, not a
  // database error.
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "OK"), 1) << log_.Text();
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "Der Einsatz ist bereits einer Lage zugeordnet!"),
            kAttempts - 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM LF_EINSAETZE"), "1");
  // Two entries numbered 1 and 2 show that the journal was copied once; a second copy would add 3
  // and 4.
  EXPECT_EQ(Rows("SELECT NUMMER, INHALT FROM LF_NACHRICHTEN ORDER BY ID"), (RowList{{"1", "eins"}, {"2", "zwei"}}));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM EINSATZVERLAUF WHERE TYP = 'Einsatz in Lage übernommen'"), "1");
}

}  // namespace
