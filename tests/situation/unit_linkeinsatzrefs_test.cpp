// Operation references of the situation pages turned into links.
#include <gtest/gtest.h>

#include <string>

#include "situation/commandlist.h"

namespace {

std::string Link(const std::string& n) {
  return "<a href=\"service.html?showsite=einsatz&einsatznummer=" + n + "\" class=\"fg-darkRed\">Einsatz " + n +
         "</a>";
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
  return n;
}

TEST(LinkEinsatzRefs, TakesTheTenCharactersAfterTheMarker) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Einsatz #2024000123 Brand", Link("2024000123") + " Brand"},
      // A short number takes the next characters, blanks included.
      {"Einsatz #12 am Markt 3", Link("12 am Mark") + "t 3"},
      {"kurz Einsatz #7", "kurz " + Link("7")},
      {"Ende Einsatz #", "Ende " + Link("")},
      // Characters, not bytes: the umlauts stay whole.
      {"Einsatz #1 Südstraße 4", Link("1 Südstraß") + "e 4"},
      // Lower case alone is not found; after an exact one it is replaced too.
      {"einsatz #0000000005 x", "einsatz #0000000005 x"},
      {"Einsatz #0000000005; einsatz #0000000005", Link("0000000005") + "; " + Link("0000000005")},
      {"ohne Verweis", "ohne Verweis"},
  };
  for (const Case& c : cases) EXPECT_EQ(vek::LinkEinsatzRefs(c.in), c.out) << c.in;
}

TEST(LinkEinsatzRefs, StopsAfterFiftyOnePasses) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "Einsatz #" + std::to_string(1000000000 + i) + "\n";
  const std::string out = vek::LinkEinsatzRefs(text);
  EXPECT_EQ(Count(out, "<a href="), 51u);
  EXPECT_EQ(Count(out, "Einsatz #"), 9u);
  EXPECT_NE(out.find(Link("1000000050")), std::string::npos);
  EXPECT_NE(out.find("Einsatz #1000000051"), std::string::npos);
}

TEST(LinkEinsatzRefs, TheNumberCannotEndTheAttribute) {
  const std::string out = vek::LinkEinsatzRefs("<span id=\"Einsatz #\" class=\"x\">");
  EXPECT_NE(out.find("einsatznummer=&quot; class=&quot;x\" class=\"fg-darkRed\">"), std::string::npos) << out;
}

}  // namespace
