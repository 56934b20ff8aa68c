// The einsatzdaten documents of the fixture's operations, compared byte for
// byte with the committed documents, and the writer's character rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "operations/xmleinsatzdaten.h"
#include "support/logcapture.h"
#include "support/testdatabase.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = fs::path(VEK_SOURCE_DIR) / "tests/operations/einsatzdaten";

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class EinsatzdatenExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new vektest::TestDatabase();
    db_->RegisterVek();
    db_->LoadFile(kFolder / "fixture.sql");
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  static inline vektest::TestDatabase* db_ = nullptr;
};

TEST_F(EinsatzdatenExport, DocumentsOfTheFixture) {
  struct Case {
    std::string number, golden;
  };
  const std::vector<Case> cases = {
      {"1", "operation1.xml"},   // every group
      {"2", "operation2.xml"},   // the operation row alone, EROEFF NULL
      {"999", "root.xml"},       // no such operation
      {"1 OR 1=1", "root.xml"},  // not a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const std::string golden = ReadFile(kFolder / c.golden);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(vek::EinsatzToXml(c.number), golden);
  }
}

TEST(EinsatzdatenEscape, CharactersAsTheDocumentHoldsThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
      {"\t\n\r", "\t\n\r"},
      {std::string("\x00\x01\x08\x0B\x0C\x0E\x1F", 7), "&#x00;&#x01;&#x08;&#x0B;&#x0C;&#x0E;&#x1F;"},
      {"~\x7F", "~\x7F"},
      {"\xC2\x80\xC3\x9F\xC3\xBC\xC3\xBF", "&#x80;&#xDF;&#xFC;&#xFF;"},
      {"\xC4\x80\xE2\x82\xAC\xEF\xBF\xBF", "&#x0100;&#x20AC;&#xFFFF;"},
      {"\xF0\x9F\x98\x80", "&#x1F600;"},                // one reference, no surrogate pair
      {"\xF4\x8F\xBF\xBF", "&#x10FFFF;"},
      {"a\xFF" "b", "a&#xFFFD;b"},                         // a byte that is not UTF-8
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vek::EinsatzdatenEscape(in), out) << in;
}

TEST(EinsatzdatenExportFailure, RootClosedAndFailureLogged) {
  // No database behind "VEK": the export cannot begin a group.
  vektest::LogCapture log;
  EXPECT_EQ(vek::EinsatzToXml("1"), "<einsatzdaten></einsatzdaten>");
  EXPECT_NE(log.Text().find("Fehler EinsatzToXml: "), std::string::npos) << log.Text();
}

TEST_F(EinsatzdatenExport, FailingGroupEndsOnlyThatGroup) {
  // A table of a later group gone: the groups before and after it are
  // written whole, the failure is logged.
  db_->Exec("CREATE TABLE RUECKMELDUNGEN_SAVE LIKE RUECKMELDUNGEN");
  db_->Exec("INSERT INTO RUECKMELDUNGEN_SAVE SELECT * FROM RUECKMELDUNGEN");
  db_->Exec("DROP TABLE RUECKMELDUNGEN");
  vektest::LogCapture log;
  const std::string doc = vek::EinsatzToXml("1");
  db_->Exec("RENAME TABLE RUECKMELDUNGEN_SAVE TO RUECKMELDUNGEN");
  std::string expected = ReadFile(kFolder / "operation1.xml");
  const auto from = expected.find("<rueckmeldungen>");
  const auto to = expected.rfind("</rueckmeldungen>") + std::string("</rueckmeldungen>").size();
  ASSERT_NE(from, std::string::npos);
  expected.erase(from, to - from);
  EXPECT_EQ(doc, expected);
  EXPECT_NE(log.Text().find("Fehler EinsatzToXml (rueckmeldungen): "), std::string::npos) << log.Text();
}

}  // namespace
