// The texts of a storm-damage sighting and the report hash, on parameter
// texts as the HTTP layer builds them.
#include <gtest/gtest.h>

#include <string>

#include "operations/reporthash.h"
#include "operations/uwsichtung.h"

namespace vek {
namespace {

// Codes match as whole text, not as numbers: "01" and " 1" give the empty text just as the unknown
// "4" does.
TEST(SightingPriority, CodesAndOthers) {
  const struct {
    const char* code;
    const char* text;
  } cases[] = {{"0", "Ungesichtet"}, {"1", "Hoch"}, {"2", "Mittel"}, {"3", "Niedrig"},
               {"4", ""},            {"", ""},      {"01", ""},      {" 1", ""}};
  for (const auto& c : cases) EXPECT_EQ(SightingPriority(c.code), c.text) << c.code;
}

TEST(SightingMessage, EquipmentKeepsTheLastSeparator) {
  // The numbers in the field names have gaps, technik2 and technik4; the codes expected below,
  // "13", are their values 1 and 3 joined in order.
  const std::string params =
      "fieldUWPRIO=2\r\nfieldUWDAUER=ca. 2 h\r\ntechnik2=1\r\ntechnik4=3\r\nfieldUWKOMMENTAR=Hof\r\n";
  EXPECT_EQ(SightingEquipment(params), "Tauchpumpe, Drehleiter, ");
  EXPECT_EQ(SightingEquipmentCodes(params), "13");
  // The list's own trailing ", " meets the " ## " separator, hence the two spaces before "##
  // Kommentar".
  EXPECT_EQ(SightingMessage(params),
            "Unwettereinsatz gesichtet ## Priorität: Mittel ## Erwartete Dauer: ca. 2 h ## Benötigte "
            "Ausrüstung: Tauchpumpe, Drehleiter,  ## Kommentar: Hof");
  // Absent fields keep their label with nothing after it, and ~~zeilenumbruch becomes a newline.
  EXPECT_EQ(SightingMessage("fieldUWKOMMENTAR=Hof~~zeilenumbruchKeller\r\n"),
            "Unwettereinsatz gesichtet ## Priorität:  ## Erwartete Dauer:  ## Benötigte Ausrüstung:  ## "
            "Kommentar: Hof\nKeller");
  // This status replaces the whole message, whatever other fields are filled; the match is
  // case-sensitive.
  EXPECT_EQ(SightingMessage(params + "fieldSTATUS=Erfasst\r\n"), "Unwettereinsatz aus Sichtungsmodul eröffnet");
  EXPECT_NE(SightingMessage(params + "fieldSTATUS=erfasst\r\n"), "Unwettereinsatz aus Sichtungsmodul eröffnet");
}

TEST(ReportHash, InputAndDigest) {
  const ReportHashTexts texts{"AAAA", "BB", "CC", "DDDD"};
  // Without fields neither "CC" nor a comma appears.
  EXPECT_EQ(ReportHashInput(texts, 12, {}), "AAAA12BBDDDD");
  // Each field adds name, "CC" and value, with a comma only between fields; the comma and newline
  // inside a value go in unchanged.
  EXPECT_EQ(ReportHashInput(texts, 12, {{"KRAEFTE", "18"}, {"BEMERKUNG", "a,b\nc"}}),
            "AAAA12BBKRAEFTECC18,BEMERKUNGCCa,b\ncDDDD");
  // SHA-256 test vector of "abc".
  EXPECT_EQ(Sha256HexUpper("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(Sha256HexUpper("").size(), 64u);
}

}  // namespace
}  // namespace vek
