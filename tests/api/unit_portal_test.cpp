// The single sign-on's reading of the token program's output, the template
// names of data.json and the escaping of its values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/jsonexport.h"
#include "api/singlesignon.h"
#include "core/json.h"

namespace {

// Feeds literal texts to ReadTokenOutput, which turns key=value lines into a TokenUser, to
// IsPlainTemplateName, which accepts or refuses a name, and to JSONExportEscape, which rewrites a
// text. The tests share no state and need neither a database nor a connection.
TEST(TokenOutput, KeysAtTheLineStartCaseCountsLaterLineWins) {
  struct Case {
    const char* output;
    std::string benutzer, funktion, rolle, ort;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"benutzer=a\nfunktion=ELW 1\nrolle=elw\nort=Nordheim", "a", "ELW 1", "elw", "Nordheim", {}},
      {"benutzer=a\r\nfunktion=F\r\n", "a", "F", "", "", {}},
      {"Benutzer=a\nfunktion=F\n benutzer=b", "", "F", "", "", {}},
      {"benutzer=a\nbenutzer=b=c\nfunktion=", "b=c", "", "", "", {}},
      {"error=eins\nx=1\nerror=zwei\n", "", "", "", "", {"eins", "zwei"}},
      {"benutzerin=a\nort =x", "", "", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const vek::TokenUser u = vek::ReadTokenOutput(c.output);
    EXPECT_EQ(u.benutzer, c.benutzer);
    EXPECT_EQ(u.funktion, c.funktion);
    EXPECT_EQ(u.rolle, c.rolle);
    EXPECT_EQ(u.ort, c.ort);
    EXPECT_EQ(u.errors, c.errors);
  }
}

TEST(TemplateName, OnlyPlainFileNames) {
  for (const char* ok : {"einsaetze_offen", "a.b", "Einsätze 2", "x-y"})
    EXPECT_TRUE(vek::IsPlainTemplateName(ok)) << ok;
  for (std::string bad : {"", "..", "../x", "a/b", "a\\b", "x..y", "a\tb", "a\rb", "a\x7f"})
    EXPECT_FALSE(vek::IsPlainTemplateName(bad)) << bad;
  // The length 3 is passed because a string built from the literal alone would end at the NUL and
  // test just "a".
  EXPECT_FALSE(vek::IsPlainTemplateName(std::string("a\0b", 3)));
}

TEST(JSONExportEscape, TheReplacementsInOrder) {
  // The input holds a backslash followed by n, then a real line feed. Backslashes have to be
  // doubled first: done later, the one in the newly written \n would be doubled as well.
  EXPECT_EQ(vek::JSONExportEscape("a\\n\n\r\t\b\f<b>&\"/ü"), "a\\\\n\\n\\r\\t\\b\\f&lt;b&gt;&\"/ü");
  EXPECT_EQ(vek::JSONExportEscape(""), "");
}

}  // namespace
