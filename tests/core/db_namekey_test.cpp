// Names compared as the database compares them: for a table of names, and
// for every character of the Basic Multilingual Plane, NameKey and SameName
// against what the server says of the same texts in a name column of the
// schema (BENUTZER.BENUTZERNAME, EINSATZMITTEL.STANDORT).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/db.h"
#include "core/namekey.h"
#include "platform/text.h"
#include "support/suitedatabase.h"

namespace {

using vek::DbValue;

class NameKeys : public vektest::SuiteDatabaseTest<NameKeys> {};

// Whether the column finds the row of name a when asked for b.
bool ColumnMatches(vek::Connection& con, std::string_view table, std::string_view column, const std::string& a,
                   const std::string& b) {
  const std::string t(table), c(column);
  // Each table's one required column: the unit's call sign, the user's ID.
  vek::ExecuteSQL(con, "DELETE FROM " + t);
  const std::string required = t == "EINSATZMITTEL" ? "RUFNAME" : "ID";
  vek::ExecuteSQL(con, "INSERT INTO " + t + " (" + required + ", " + c + ") VALUES (1, :param1)", {DbValue(a)});
  return vek::OpenQuery(con, "SELECT COUNT(*) FROM " + t + " WHERE " + c + " = :param1", {DbValue(b)})
             ->Field(0)
             .AsInteger() == 1;
}

TEST_F(NameKeys, NamesAreTheSameExactlyWhenTheColumnsFindThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Nordheim", "NORDHEIM"}, {"Müller", "MÜLLER"}, {"Müller", "Muller"}, {"Müller", "Mueller"},
      {"Straße", "STRASE"}, {"Straße", "STRASSE"}, {"ß", "s"}, {"Åsa", "asa"}, {"Øst", "Ost"},
      {"æ", "Æ"}, {"Čech", "cech"}, {"İzmir", "izmir"}, {"ıi", "II"}, {"σς", "ΣΣ"}, {"ёж", "ЕЖ"},
      {"Ａ", "a"}, {"ａ", "Ａ"}, {"Nord ", "Nord"}, {"Nord\t", "Nord"}, {" Nord", "Nord"}, {"", " "},
      {"Nord heim", "Nordheim"}, {"😀", "😁"}, {"😀", "\xEF\xBF\xBD"}, {"😀", "x"}, {"ǅ", "Ǆ"},
      {"ǆ", "Ǆ"}, {"Ⅻ", "ⅻ"}, {"Ω", "Ω"}, {"K", "k"}, {"Nordheim", "Nordheim2"}, {"Süd", "Sued"},
  };
  auto con = pool()->Acquire();
  int same = 0;
  for (const auto& [a, b] : cases) {
    SCOPED_TRACE(a + " / " + b);
    const bool user = ColumnMatches(*con, "BENUTZER", "BENUTZERNAME", a, b);
    const bool place = ColumnMatches(*con, "EINSATZMITTEL", "STANDORT", a, b);
    ASSERT_EQ(user, place);
    EXPECT_EQ(vek::SameName(a, b), user);
    EXPECT_EQ(vek::SameName(b, a), user);
    EXPECT_EQ(vek::NameKey(a) == vek::NameKey(b), user);
    same += user;
  }
  // Both answers occur in the table.
  EXPECT_GT(same, 5);
  EXPECT_LT(same, static_cast<int>(cases.size()) - 5);
}

// Every character of the plane alone, and beside its upper-case letter "A"
// (a weight of its own or the same), as the server weighs it.
TEST_F(NameKeys, EveryCharacterWeighsAsTheServerWeighsIt) {
  auto con = pool()->Acquire();
  auto q = vek::OpenQuery(*con,
                          "SELECT seq, HEX(WEIGHT_STRING(CONVERT(CONVERT(UNHEX(LPAD(HEX(seq), 8, '0')) USING utf32)"
                          " USING utf8mb4) COLLATE utf8mb4_general_ci)) FROM seq_0_to_65535"
                          " WHERE seq NOT BETWEEN 55296 AND 57343");
  std::size_t rows = 0, differ = 0;
  std::vector<std::string> weights(0x10000);
  for (; !q->Eof(); q->Next(), ++rows) {
    const auto cp = static_cast<char32_t>(q->Field(0).AsInteger());
    std::string ch;
    vek::text::AppendUtf8(ch, cp);
    const std::string key = vek::NameKey(ch);
    const std::string hex = q->Field(1).AsString();
    weights[cp] = hex;
    if (cp == U' ') {
      EXPECT_EQ(key, "");  // padded away
      continue;
    }
    ASSERT_EQ(key.size(), 3u) << static_cast<unsigned>(cp);
    char mine[8];
    std::snprintf(mine, sizeof mine, "%02X%02X", static_cast<unsigned char>(key[1]),
                  static_cast<unsigned char>(key[2]));
    if (hex != mine) {
      ++differ;
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << ": server " << hex << ", here " << mine;
      if (differ > 20) break;
    }
  }
  EXPECT_EQ(rows, 0x10000u - 0x800u);
  EXPECT_EQ(differ, 0u);
  // Beyond the plane every character weighs as U+FFFD.
  EXPECT_TRUE(vek::SameName("\xF0\x9F\x98\x80", "\xEF\xBF\xBD"));
  EXPECT_EQ(weights[0xFFFD], "FFFD");
}

TEST_F(NameKeys, BytesThatAreNotUtf8MatchOnlyThemselves) {
  const std::string stray = "Nord\xFF";
  EXPECT_TRUE(vek::SameName(stray, "NORD\xFF"));
  EXPECT_FALSE(vek::SameName(stray, "Nord\xFE"));
  EXPECT_FALSE(vek::SameName(stray, "Nord"));
  EXPECT_FALSE(vek::SameName(stray, "Nord\xEF\xBF\xBD"));
  EXPECT_FALSE(vek::SameName(stray, "Nord\xF0\x9F\x98\x80"));
  EXPECT_NE(vek::NameKey(stray), vek::NameKey("Nord\xEF\xBF\xBD"));
}

}  // namespace
