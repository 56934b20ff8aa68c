// SQL blocks of page templates against the real test database: row
// templates, values, nested queries, paging, empty and refused queries,
// request and session values in queries, and values that try to open blocks.
#include <gtest/gtest.h>
#include <mysql.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/db_helpers.h"
#include "core/db_pool.h"
#include "core/db_query.h"
#include "core/db_stmtcache.h"
#include "core/pageproducer.h"
#include "core/pageservices.h"
#include "core/serveroptions.h"
#include "core/sqlblocks.h"
#include "core/websession.h"
#include "support/logcapture.h"
#include "support/pagefixtures.h"
#include "support/suitedatabase.h"

namespace {

using vek::BuildPage;
using vek::PageRequest;
using vek::WebSession;

class SqlBlocks : public vektest::SuiteDatabaseTest<SqlBlocks> {
 protected:
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    db_->Exec(
        "CREATE TABLE PAGE_ROWS (ID INT PRIMARY KEY, NAME VARCHAR(100), STATUS VARCHAR(5), "
        "NOTIZ TEXT, DATUM DATETIME)");
    db_->Exec(
        "INSERT INTO PAGE_ROWS VALUES "
        "(1, 'Anna', '3', '<b>fett</b>', '2024-12-14 11:22:33'),"
        "(2, 'O''Brien', 'x', 'Zeile1\\nZeile2 {sql}select 1{/sql} {----HIDE##}', NULL),"
        "(3, 'C:\\\\Temp|{/innersql}', '6', '{if}\"a\"==\"a\"{then}JA{endif}', '2024-01-01 00:00:00')");
    db_->Exec("CREATE TABLE PAGE_ITEMS (ROW_ID INT, OWNER VARCHAR(100))");
    db_->Exec(
        "INSERT INTO PAGE_ITEMS VALUES (1, 'Anna'), (1, 'Anna'), (2, 'O''Brien'), "
        "(3, 'C:\\\\Temp|{/innersql}'), (3, 'andere')");
    db_->Exec("CREATE TABLE PAGE_NAV (ID INT AUTO_INCREMENT PRIMARY KEY, GRP INT)");
    db_->Exec(
        "INSERT INTO PAGE_NAV (GRP) WITH RECURSIVE n(i) AS "
        "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 51) SELECT 1 FROM n");
    ASSERT_EQ(db_->Scalar("SELECT COUNT(*) FROM PAGE_NAV"), "51");
    ASSERT_NE(db_->Scalar("SELECT COUNT(*) FROM OPTIONEN"), "0");
    db_->Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, ORT) VALUES (1, 'Nord'), (2, 'Süd')");
  }

  void SetUp() override {
    auto services = std::make_shared<vek::PageServices>();
    options_ = vek::LoadServerOptions(&db_->pool());
    services->StatusColorHTML = [this](const std::string& s) { return options_.StatusColorHTML(s); };
    vek::SetPageServices(services);
  }
  void TearDown() override { vek::SetPageServices(nullptr); }

  PageRequest Request(std::string params = {}) {
    return vektest::PageFixtureRequest(std::move(params), pool());
  }
  std::string Render(const char* templ, std::string params = {}, WebSession* session = nullptr) {
    return BuildPage(templ, "", session, Request(std::move(params)));
  }

  vek::ServerOptions options_;
  vektest::LogCapture log_;
};

// html\sql\rows.htm over PAGE_ROWS.
const char* const kRows =
    "<table><tr><td>1</td><td>Anna</td><td style=\"background:#ffff15\">3</td>"
    "<td>&lt;b&gt;fett&lt;/b&gt;</td><td>14.12.2024 11:22:33</td></tr>\r\n"
    "<tr><td>2</td><td>O&apos;Brien</td><td style=\"background:#FFFFFF\">x</td>"
    "<td>Zeile1<br>Zeile2  select 1  &#123;----HIDE##&#125;</td><td></td></tr>\r\n"
    "<tr><td>3</td><td>C:\\Temp| </td><td style=\"background:#ffffff\">6</td>"
    "<td>&#123;if&#125;&quot;a&quot;==&quot;a&quot;&#123;then&#125;JA&#123;endif&#125;</td>"
    "<td>01.01.2024</td></tr>\r\n</table>\r\n";

TEST_F(SqlBlocks, RowTemplates) { EXPECT_EQ(Render("html\\sql\\rows.htm"), kRows); }

TEST_F(SqlBlocks, RowTemplatesReplaceColumnAfterColumn) {
  // Each column's tag is replaced in what the earlier columns left, so a
  // value can complete a later tag or a block word; the rows come out as
  // that order makes them, also when values or templates look alike.
  struct Case {
    const char* block;
    const char* row;
  };
  const Case cases[] = {
      // a value that names a later column
      {"{sql}select '%B%' as A, 'x' as B|%A%-%B%{/sql}", "x-x"},
      // a value that completes a tag with the text around it
      {"{sql}select 'BC' as A, 'y' as XBCX|%X%A%X%{/sql}", "y"},
      // the later column's tag lost to the earlier one's
      {"{sql}select '2' as B, '1' as A|%A%B%{/sql}", "%A2"},
      {"{sql}select '1' as A, '2' as B|%A%B%{/sql}", "1B%"},
      // a value that completes a block word: the rest is query text then
      {"{sql}select 'sql' as A, 'x''y' as B|{%A%} '%B%'{/sql}", "{sql} 'x''y'"},
      {"{sql}select 'sql' as A|{inner%A%}{/sql}", "{sql}"},
      // query text inside a row template: literal, number or NULL
      {"{sql}select 'O''B' as N, 'x' as K, 7 as Z|<a>%N%/%Z%</a>{sqlnavigation}select count(*) from "
       "PAGE_ROWS where NAME='%N%' and ID=%K% or ID=%Z%{/sqlnavigation}{/sql}",
       "<a>O&apos;B/7</a>{sqlnavigation}select count(*) from PAGE_ROWS where NAME='O''B' and "
       "ID=NULL or ID=7{/sqlnavigation}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vek::SQL2HTML(c.block, nullptr, Request(), nullptr), std::string(c.row) + "\r\n")
        << c.block;
}

TEST_F(SqlBlocks, BlockTagsAsTheyStand) {
  // Blocks are found in any case of their tags, at either end of the text,
  // beside multibyte text, one after the other; the query text between them
  // is read only between the tags as written in small letters (else the
  // query is refused and its row stands in the page); a text without a
  // whole block is left as it is.
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      {"{SQL}select 1 as A|%A%{/SQL}", "Fehler \r\n"},
      {"x{Sql}select 2 as A|%A%{/sQL}", "xFehler \r\n"},
      {"x{sql}select 2 as A|%A%{/sql}", "x2\r\n"},
      {"Ä{sql}select 'ß' as A|%A%{/sql}ö{SQL}select 3 as B|<%B%>{/Sql}€", "Äß\r\nöFehler \r\n€"},
      {"Ä{sql}select 'ß' as A|%A%{/sql}ö{sql}select 3 as B|<%B%>{/sql}€", "Äß\r\nö<3>\r\n€"},
      {"{sql}select 1 as A|%A%", "{sql}select 1 as A|%A%"},
      {"abc{sql}", "abc{sql}"},
      {"select 1{/sql}", "select 1{/sql}"},
      {"{/sql}{sql}select 1", "{/sql}Fehler \r\nselect 1"},
      {"{sql}select 'a{/sql}' as A|%A%{/sql}", "' as A|%A%{/sql}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vek::SQL2HTML(c.text, nullptr, Request(), nullptr), c.expected) << c.text;
}

TEST_F(SqlBlocks, ValuesWithoutRowTemplateAndEmptyResults) {
  // Without a row template every value is a piece with a blank; the status
  // colour needs a column named exactly STATUS; no rows: the block vanishes.
  EXPECT_EQ(Render("html\\sql\\values.htm"),
            "1 \r\nAnna \r\n2 \r\nO&apos;Brien \r\n|3 \r\n|3:%STATUSFARBE%\r\n|[]\r\n");
}

TEST_F(SqlBlocks, NestedQueriesSeeTheirRowOnOneConnection) {
  vek::DbPool pool(db_->settings());
  PageRequest request = Request();
  request.pool = &pool;
  // Outer values go into the inner query by SQL context, so names with a
  // quote, a backslash, a bar or a closing tag still match.
  EXPECT_EQ(BuildPage("html\\sql\\nested.htm", "", nullptr, request),
            "<li>Anna=2\r\n</li>\r\n<li>O&apos;Brien=1\r\n</li>\r\n<li>C:\\Temp| =1\r\n</li>\r\n\r\n");
  EXPECT_EQ(pool.PeakOpen(), 1);
  EXPECT_EQ(pool.InUse(), 0);
}

TEST_F(SqlBlocks, ReadBudgetBoundsRowsAndTextOfOneRender) {
  // PAGE_NAV has 51 rows; its IDs are 1 to 51.
  const std::string ids = "{sql}SELECT ID FROM PAGE_NAV ORDER BY ID|%ID%,{/sql}";
  const std::string nested =
      "{sql}SELECT ID FROM PAGE_NAV ORDER BY ID LIMIT 3|"
      "{innersql}SELECT ID FROM PAGE_NAV WHERE ID <= 20|.{/innersql}{/sql}";
  struct Case {
    const char* name;
    std::string text;
    std::size_t maxRows, maxBytes;
    bool exceeded;
    std::size_t rowsRead;     // rows counted until the budget ran out
    std::size_t commasLeft;   // rows of the ids blocks in the text
  };
  const Case cases[] = {
      {"within both limits", ids + ids, 102, 1 << 20, false, 102, 102},
      {"rows run over in the second block", ids + ids + ids, 60, 1 << 20, true, 61, 61},
      {"later blocks stay empty", ids + ids + ids, 51, 1 << 20, true, 52, 52},
      {"text runs over", ids + ids, 1000, 40, true, 10, 10},
      {"nested rows count", nested, 50, 1 << 20, true, 52, 0},
      {"nested within", nested, 63, 1 << 20, false, 63, 0},
  };
  vek::DbPool pool(db_->settings());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto con = pool.Acquire();
    std::string out;
    {
      vek::SqlReadBudget budget(c.maxRows, c.maxBytes);
      out = vek::SQL2HTML(c.text, con.get(), Request(), nullptr);
      EXPECT_EQ(budget.exceeded(), c.exceeded);
      EXPECT_EQ(budget.rows(), c.rowsRead);
      EXPECT_EQ(vek::SqlReadBudget::Current(), &budget);
    }
    EXPECT_EQ(vek::SqlReadBudget::Current(), nullptr);
    EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), ',')), c.commasLeft) << out;
    // The server's row limit is back to its default on the connection.
    auto q = vek::NewQuery(*con);
    q->SetSQL("SELECT @@SESSION.sql_select_limit = @@GLOBAL.sql_select_limit");
    q->Open();
    EXPECT_EQ(q->Field(0).AsString(), "1");
  }
  // Without a budget nothing is bounded.
  std::string all;
  for (int i = 0; i < 3; ++i) all += ids;
  const std::string out = vek::SQL2HTML(all, nullptr, Request(), nullptr);
  EXPECT_EQ(std::count(out.begin(), out.end(), ','), 153);
}

// A session counter of the server for this connection.
long long SessionCounter(vek::Connection& con, const char* name) {
  auto q = vek::NewQuery(con);
  q->SetSQL(std::string("SHOW SESSION STATUS LIKE '") + name + "'");
  q->Open();
  return q->Field(1).AsInteger();
}

// A page run a hundred times on one pooled connection: each statement of
// its blocks (without request values, with them, an inner block's for each
// outer row) is prepared there once and then only executed; every run
// gives the same page.
TEST_F(SqlBlocks, AHundredRendersPrepareEachStatementOnce) {
  struct Case {
    const char* page;
    const char* params;
    std::string first;  // the page as one render gives it
    int statements;     // distinct statement texts of a render
    int runs;           // statements a render runs
  };
  const Case cases[] = {
      {"html\\sql\\rows.htm", "", kRows, 1, 1},
      {"html\\sql\\nested.htm", "",
       "<li>Anna=2\r\n</li>\r\n<li>O&apos;Brien=1\r\n</li>\r\n<li>C:\\Temp| =1\r\n</li>\r\n\r\n", 4, 4},
      {"html\\sql\\params.htm", "n=O'Brien\r\npart=nn\r\npre=C:\r\nsuf=en\r\nid=2\r\n",
       "1 \r\n|2 \r\n|1 \r\n|1 \r\n|1 \r\n|1 \r\n|O&apos;Brien/2\r\n\r\n", 5, 7},  // three LIKE blocks: one text
  };
  constexpr int kRenders = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // A pool of its own: its one connection has no statement kept yet.
    vek::DbPool pool(db_->settings());
    PageRequest request = Request(c.params);
    request.pool = &pool;
    long long prepares = 0, executes = 0;
    {
      auto con = pool.Acquire();
      prepares = SessionCounter(*con, "Com_stmt_prepare");
      executes = SessionCounter(*con, "Com_stmt_execute");
    }
    const std::string first = BuildPage(c.page, "", nullptr, request);
    EXPECT_EQ(first, c.first);
    for (int i = 1; i < kRenders; ++i) ASSERT_EQ(BuildPage(c.page, "", nullptr, request), first) << i;
    EXPECT_EQ(pool.PeakOpen(), 1);
    auto con = pool.Acquire();
    EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, c.statements);
    EXPECT_EQ(SessionCounter(*con, "Com_stmt_execute") - executes, kRenders * c.runs);
  }
  EXPECT_EQ(log_.Text(), "");
}

// A block's kept statement the server no longer knows (a node that took the
// connection over, a statement closed on the server): the page comes out
// the same, its statement prepared once more on the same connection.
TEST_F(SqlBlocks, AStatementTheServerForgotIsPreparedAgain) {
  vek::DbPool pool(db_->settings());
  PageRequest request = Request();
  request.pool = &pool;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(BuildPage("html\\sql\\rows.htm", "", nullptr, request), kRows);
  long long prepares = 0;
  {
    auto con = pool.Acquire();
    MYSQL_STMT* kept =
        con->Statements().Find("select ID, NAME, STATUS, NOTIZ, DATUM from PAGE_ROWS order by ID");
    ASSERT_NE(kept, nullptr);
    // a statement object of the client that names the same handle, closed
    MYSQL_STMT* alias = mysql_stmt_init(con->handle());
    ASSERT_NE(alias, nullptr);
    alias->stmt_id = kept->stmt_id;
    alias->state = MYSQL_STMT_PREPARED;
    mysql_stmt_close(alias);
    prepares = SessionCounter(*con, "Com_stmt_prepare");
  }
  EXPECT_EQ(BuildPage("html\\sql\\rows.htm", "", nullptr, request), kRows);
  EXPECT_EQ(BuildPage("html\\sql\\rows.htm", "", nullptr, request), kRows);
  auto con = pool.Acquire();
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 1);
  EXPECT_FALSE(con->IsBroken());
  EXPECT_EQ(pool.PeakOpen(), 1);
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(SqlBlocks, RequestValuesAreBound) {
  EXPECT_EQ(Render("html\\sql\\params.htm", "n=O'Brien\r\npart=nn\r\npre=C:\r\nsuf=en\r\nid=2\r\n"),
            "1 \r\n|2 \r\n|1 \r\n|1 \r\n|1 \r\n|1 \r\n|O&apos;Brien/2\r\n\r\n");
  // Text that would change the statement is only a value.
  EXPECT_EQ(Render("html\\sql\\params.htm",
                   "n=x' or '1'='1\r\npart=' or ''='\r\npre=%\r\nsuf=x\r\nid=1 or 1=1\r\n"),
            "0 \r\n|0 \r\n|3 \r\n|0 \r\n|1 \r\n|1 \r\n|Anna/1 or 1=1\r\n\r\n");
}

TEST_F(SqlBlocks, SessionValuesInQueriesByContext) {
  WebSession s("S1", "127.0.0.1");
  s.SetValue("benutzer", "O'Brien");
  s.SetValue("lageid", "2");
  s.SetValue("funktion", "O'B");
  EXPECT_EQ(Render("html\\sql\\session.htm", "", &s), "1 \r\n|1 \r\n|1 \r\n\r\n");

  WebSession evil("S2", "127.0.0.1");
  evil.SetValue("benutzer", "x' or '1'='1");
  evil.SetValue("lageid", "1 or 1=1");
  evil.SetValue("funktion", "{/sql}{sql}select PASSWORT from BENUTZER|%PASSWORT%{/sql}");
  EXPECT_EQ(Render("html\\sql\\session.htm", "", &evil), "0 \r\n|0 \r\n|0 \r\n\r\n");
}

TEST_F(SqlBlocks, Navigation) {
  const std::string normal = "<button class=\"button fg-hover-white bg-hover-black\" onclick=\"";
  const std::string current =
      "<button class=\"button fg-hover-white bg-hover-black bg-gray fg-white\" onclick=\"";
  EXPECT_EQ(Render("html\\sql\\nav.htm", "seite=2\r\nrecords=25\r\ntag=1\r\n"),
            "<div>" + normal + "showlageverlauf(25,1)\">1</button> " + current +
                "showlageverlauf(25,2)\">2</button> " + normal +
                "showlageverlauf(25,3)\">3</button> </div>\r\n");
  // A count of 0 gives one button.
  EXPECT_EQ(Render("html\\sql\\nav.htm", "seite=1\r\nrecords=25\r\ntag=2\r\n"),
            "<div>" + current + "showlageverlauf(25,1)\">1</button> </div>\r\n");
  EXPECT_EQ(Render("html\\sql\\nav.htm", "seite=1\r\nrecords=60\r\ntag=1\r\najaxlage=auftragsverfolgung_offen\r\n"),
            "<div>" + current + "showauftragsverfolgung_offen(60,1)\">1</button> </div>\r\n");
  EXPECT_EQ(Render("html\\sql\\nav.htm", "seite=1\r\nrecords=60\r\ntag=1\r\najaxlage=lageverlauf_own\r\n"),
            "<div>" + current + "showlageverlauf_own(60,1)\">1</button> </div>\r\n");
  // The tag goes into the script as a JavaScript string, escaped for the
  // attribute.
  EXPECT_EQ(Render("html\\sql\\nav.htm",
                   "seite=1\r\nrecords=60\r\najaxlage=lageverlauf_tag\r\ntag=1');alert(\"x\");//\r\n"),
            "<div>" + current +
                "showlageverlauf_tag('1\\x27);alert(\\x22x\\x22);//',60,1)\">1</button> </div>\r\n");

  // No page size, page size 0 or no current page: the block stays, logged.
  for (const char* params : {"seite=1\r\ntag=1\r\n", "seite=1\r\nrecords=0\r\ntag=1\r\n",
                             "records=25\r\ntag=1\r\n"}) {
    log_.Mark();
    // (the request pass fills {$tag} in what is left, as anywhere in the page)
    EXPECT_EQ(Render("html\\sql\\nav.htm", params),
              "<div>{sqlnavigation}select count(*) from PAGE_NAV where GRP=1{/sqlnavigation}</div>\r\n")
        << params;
    EXPECT_NE(log_.SinceMark().find("Fehler bei Erstellung der Navigation  ("), std::string::npos);
  }
}

TEST_F(SqlBlocks, RefusedAndFailingQueries) {
  log_.Mark();
  EXPECT_EQ(Render("html\\sql\\fail.htm"), "Ax\r\nBCFehler \r\nDFehler \r\nE\r\n");
  const std::string logged = log_.SinceMark();
  EXPECT_NE(logged.find("Falscher Aufbau der SQL Abfrage"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Abfrage:  select 1"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Abfrage: /* c */ select 1"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Fehler ParseandExecute  ("), std::string::npos) << logged;
  EXPECT_NE(logged.find("Fehler bei SQL Verarbeitung. \"{sql}select nosuch from PAGE_ROWS|y{/sql} ("),
            std::string::npos)
      << logged;
  // Blocks whose tags are written in another case are replaced too instead
  // of being found again and again.
  EXPECT_EQ(Render("html\\sql\\casetags.htm"), "x\r\n|Fehler \r\n|\r\n");
}

TEST_F(SqlBlocks, AtMost202RequestValuesPerQuery) {
  auto block = [](int n) {
    std::string q = "{sql}select ";
    for (int i = 0; i < n; ++i) q += "{$v}+";
    return q + "0 as S|%S%{/sql}";
  };
  EXPECT_EQ(vek::SQL2HTML(block(202), nullptr, Request("v=1\r\n"), nullptr), "202\r\n");
  log_.Mark();
  EXPECT_EQ(vek::SQL2HTML(block(203), nullptr, Request("v=1\r\n"), nullptr), "");
  EXPECT_NE(log_.SinceMark().find("Fehler ParseandExecute  ("), std::string::npos);
}

TEST_F(SqlBlocks, WholeRoadOfAPage) {
  WebSession s("S1", "127.0.0.1");
  s.SetValue("benutzer", "Ann");
  EXPECT_EQ(Render("html\\sql\\road.htm", "id=1\r\n", &s), "<html><b>Anna</b> für Ann\r\n\r\n\r\n</html>\r\n");
  // A session value in a row template cannot name a column of the row.
  s.SetValue("benutzer", "%NAME%");
  EXPECT_EQ(Render("html\\sql\\road.htm", "id=1\r\n", &s),
            "<html><b>Anna</b> für &#37;NAME&#37;\r\n\r\n\r\n</html>\r\n");
}

TEST_F(SqlBlocks, OperationNumberGuard) {
  WebSession department("S1", "127.0.0.1");
  department.SetValue("benutzer", "ann");
  department.SetValue("ort", "Nord");
  department.SetValue("ortsfeld", "ORT");
  const std::string refused = "<p>Keine Berechtigung!</p><p>{error}</p>\r\n";
  EXPECT_EQ(Render("html\\title.htm", "einsatznummer=2\r\n", &department), refused);
  EXPECT_EQ(Render("html\\title.htm", "einsatznummer=1\r\n", &department),
            "<title> Lage  </title><!-- Titel: Lage  -->\r\n");
  // Without a number, and for users without a place, nothing is checked.
  EXPECT_NE(Render("html\\title.htm", "", &department), refused);
  WebSession admin("S2", "127.0.0.1");
  admin.SetValue("userlevel", "admin");
  EXPECT_NE(Render("html\\title.htm", "einsatznummer=2\r\n", &admin), refused);
  EXPECT_NE(Render("html\\title.htm", "einsatznummer=2\r\n", nullptr), refused);
}

}  // namespace
