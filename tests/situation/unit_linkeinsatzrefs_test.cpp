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

TEST(LinkEinsatzRefs, TakesTheDigitsAmongTheTenCharactersAfterTheMarker) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Einsatz #2024000123 Brand", Link("2024000123") + " Brand"},
      // A short number ends at the first character that is no digit.
      {"Einsatz #12 am Markt 3", Link("12") + " am Markt 3"},
      {"kurz Einsatz #7", "kurz " + Link("7")},
      // Markup right after a short number stays markup.
      {"<td>Einsatz #1</td><td>x</td>", "<td>" + Link("1") + "</td><td>x</td>"},
      {"Einsatz #1<br>Einsatz #12", Link("1") + "<br>" + Link("12")},
      // At most ten digits.
      {"Einsatz #123456789012", Link("1234567890") + "12"},
      // No digit: no link.
      {"Ende Einsatz #", "Ende Einsatz #"},
      {"Einsatz #<b>4</b> Einsatz #5", "Einsatz #<b>4</b> " + Link("5")},
      {"Einsatz #1 S\xC3\xBCdstra\xC3\x9F" "e 4", Link("1") + " S\xC3\xBCdstra\xC3\x9F" "e 4"},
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

TEST(LinkEinsatzRefs, StaysLinearInTheText) {
  // Many references to few numbers and a long text: one pass over it.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "Einsatz #" + std::to_string(i % 40) + " ";
  const std::string out = vek::LinkEinsatzRefs(text);
  EXPECT_EQ(Count(out, "<a href="), 200000u);
  EXPECT_EQ(Count(out, "Einsatz #"), 0u);
}

}  // namespace
