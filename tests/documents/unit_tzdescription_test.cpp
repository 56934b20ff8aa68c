// Symbol descriptions: rounding, the tolerant reader, reference forms,
// colour normalisation and sizing by type and marks.
#include <gtest/gtest.h>

#include <string>

#include "documents/tz_description.h"
#include "documents/tz_numbers.h"
#include "documents/tz_reference.h"
#include "documents/tz_xmlreader.h"

namespace {

using vek::TVekTaktZeichen;
using vek::tz::TzError;

TEST(TzRounding, HalfGoesToTheEvenNeighbour) {
  struct Case {
    double x;
    long long r;
  } cases[] = {{42.5, 42}, {43.5, 44}, {0.5, 0}, {1.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
               {2.4999999, 2}, {2.5000001, 3}, {-2.6, -3}, {170.0 * 0.7, 119}, {100.0 / 8, 12}, {100.0 / 6.4, 16}};
  for (const auto& c : cases) EXPECT_EQ(vek::tz::R(c.x), c.r) << c.x;
  // 1e12 is far beyond a 32-bit integer and 0.0 / 0.0 is NaN. Both have to throw instead of
  // turning into a number that would be drawn.
  EXPECT_THROW(vek::tz::R(1e12), TzError);
  EXPECT_THROW(vek::tz::R(0.0 / 0.0), TzError);
}

TEST(TzNumbers, StrToIntAcceptsOnlyIntegers) {
  EXPECT_EQ(vek::tz::StrToInt("50"), 50);
  EXPECT_EQ(vek::tz::StrToInt("-20"), -20);
  EXPECT_EQ(vek::tz::StrToInt(" +7"), 7);
  // The smallest value is written as a difference because 2147483648 does not fit an int as a
  // literal.
  EXPECT_EQ(vek::tz::StrToInt("-2147483648"), -2147483647 - 1);
  // The whole text has to be a number: trailing letters, a second number and a lone sign are
  // refused, and 2147483648 is one more than an int holds.
  for (const char* bad : {"", "5.5", "12px", "abc", "2147483648", "1 2", "-"}) {
    EXPECT_THROW(vek::tz::StrToInt(bad), TzError) << bad;
  }
  try {
    vek::tz::StrToInt("x1");
    // FAIL ends the test if the call above did not throw.
    FAIL();
  } catch (const TzError& e) {
    EXPECT_STREQ(e.what(), "'x1' ist kein gültiger Integerwert");
  }
}

TEST(TzReader, RootAttributesInOrderWithRepeatsAndEntities) {
  // A strict XML parser would refuse this text for the repeated attribute and the bare ampersand.
  // The reader keeps both occurrences in their order, which makes three attributes.
  const auto e = vek::tz::ReadRootElement(
      "<?xml version=\"1.0\"?><!-- x --><fahrzeug iconbig=\"schlauchwagen\" iconbig='brandbekaempfung' "
      "text=\"A&amp;B &lt;1&gt; &quot;q&quot; &#228;&#x00DC; &unknown; & x\"><child a=\"1\"/>text</fahrzeug>");
  EXPECT_EQ(e.name, "fahrzeug");
  ASSERT_EQ(e.attributes.size(), 3u);
  EXPECT_EQ(e.attributes[0].value, "schlauchwagen");
  EXPECT_EQ(e.attributes[1].name, "iconbig");
  EXPECT_EQ(e.attributes[1].value, "brandbekaempfung");
  EXPECT_EQ(*e.Find("iconbig"), "schlauchwagen");  // the first occurrence
  // 228 is the code of ä and hex DC that of Ü. An unknown entity and a lone ampersand stay in the
  // value as they were written.
  EXPECT_EQ(e.attributes[2].value, "A&B <1> \"q\" äÜ &unknown; & x");
  EXPECT_EQ(e.Find("a"), nullptr);  // child elements do not count
}

TEST(TzReader, UnclosedStartTagReadsLikeSelfClosed) {
  const auto open = vek::tz::ReadRootElement("<person schaden=\"persontot\" fgcolor=\"#ff0000\" bgcolor=\"white\">");
  const auto closed = vek::tz::ReadRootElement("<person schaden=\"persontot\" fgcolor=\"#ff0000\" bgcolor=\"white\"/>");
  ASSERT_EQ(open.attributes.size(), 3u);
  EXPECT_EQ(open.name, closed.name);
  // Safe to index up to 3 on the closed form only as long as both forms were read with the same
  // number of attributes.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(open.attributes[k].name, closed.attributes[k].name);
    EXPECT_EQ(open.attributes[k].value, closed.attributes[k].value);
  }
  // The same pair once more through the whole drawing, so the two forms may not differ in the SVG
  // either.
  TVekTaktZeichen a("<person schaden=\"persontot\" fgcolor=\"#ff0000\" bgcolor=\"white\">", 100);
  TVekTaktZeichen b("<person schaden=\"persontot\" fgcolor=\"#ff0000\" bgcolor=\"white\"/>", 100);
  EXPECT_EQ(a.getSVGText(), b.getSVGText());
}

TEST(TzReader, UnreadableTextsFail) {
  // Among these are a quote that is not closed, a value without quotes, an attribute without a
  // value and text before the root element. The constructor has to pass the error on, so no sign
  // comes into being from such a text.
  for (const char* bad : {"", "   ", "einheit", "<>", "<einheit text=\"a>", "<einheit text=a>",
                          "<einheit text>", "<einheit / >", "<!-- open", "x<einheit/>"}) {
    EXPECT_THROW(vek::tz::ReadRootElement(bad), TzError) << bad;
    EXPECT_THROW(TVekTaktZeichen(bad, 100), TzError) << bad;
  }
}

TEST(TzReference, OneBytePerCharacterBase64) {
  // "ä" travels as the single byte E4; "€" cannot and becomes "?".
  EXPECT_EQ(vek::tz::DescriptionToBase64("<gebäude/>"), vek::tz::EncodeBase64("<geb\xE4ude/>"));
  // The ten characters are ten bytes here, three full groups and one byte over, which gives 16
  // characters with two padding signs. As UTF-8 it would be eleven bytes and another text.
  EXPECT_EQ(vek::tz::EncodeBase64("<geb\xE4ude/>"), "PGdlYuR1ZGUvPg==");
  EXPECT_EQ(vek::tz::Base64ToDescription("PGdlYuR1ZGUvPg=="), "<gebäude/>");
  EXPECT_EQ(vek::tz::Base64ToDescription(vek::tz::DescriptionToBase64("<x t=\"5€\"/>")), "<x t=\"5?\"/>");
  // One byte left over needs two padding signs, two bytes need one, and an empty text stays empty.
  EXPECT_EQ(vek::tz::EncodeBase64(""), "");
  EXPECT_EQ(vek::tz::EncodeBase64("a"), "YQ==");
  EXPECT_EQ(vek::tz::EncodeBase64("ab"), "YWI=");
  EXPECT_EQ(vek::tz::DecodeBase64("YW\r\nI"), "ab");  // breaks skipped, padding optional
  EXPECT_THROW(vek::tz::DecodeBase64("YW*I"), TzError);
  // A single character carries six bits, too few for a byte.
  EXPECT_THROW(vek::tz::DecodeBase64("Y"), TzError);
  // Padding ends the data, so two encoded texts joined together are an error and not read as one.
  EXPECT_THROW(vek::tz::DecodeBase64("YQ==YQ=="), TzError);
}

TEST(TzReference, BothFormsAndPlainDescriptionsAreRead) {
  const std::string d = "<einheit text=\"1/42\"/>";
  const std::string b64 = vek::tz::DescriptionToBase64(d);
  EXPECT_EQ(vek::tz::MakeUrlReference(d), "vektz_" + b64 + ".svg");
  EXPECT_EQ(vek::tz::MakeStoredReference(d), "VEKTZ_" + b64);
  // Prefix and extension are recognised in any mix of case and independently of each other. The
  // last entry is a plain description, which comes back unchanged.
  for (const std::string& ref : {"vektz_" + b64 + ".svg", "VEKTZ_" + b64, "VekTz_" + b64 + ".SVG",
                                 "VEKTZ_" + b64 + ".svg", d}) {
    EXPECT_EQ(vek::tz::ReadReference(ref), d) << ref;
  }
  // Every occurrence goes, not just one at the end. This cannot harm a reference, as the Base64
  // alphabet has no dot.
  EXPECT_EQ(vek::tz::RemoveSvgExtensions("a.SVGb.svg.Svg"), "ab");
}

TEST(TzColours, NormalisationOfTheRawText) {
  struct Case {
    const char* raw;
    const char* normalised;
  } cases[] = {
      {"#000000", "#000001"},       {"#000", "#001"},         {"#0000ff", "#0010ff"},
      {"#000001", "#000001"},       {"#000080", "#001080"},    {"#00ff00", "#00ff00"},
      {"a #000000 b #000 c", "a #000001 b #001 c"},
  };
  // Black becomes #000001, and #0000ff gets a little green as #0010ff. Since #000001 itself stays,
  // a text that has already been normalised does not change in this respect when it passes through
  // again.
  for (const auto& c : cases) EXPECT_EQ(vek::tz::NormaliseColours(c.raw), c.normalised) << c.raw;
  // Texts are rewritten too: the rule covers the whole description.
  TVekTaktZeichen s("<einheit text=\"#000\" fgcolor=\"#000000\" bgcolor=\"#0000ff\"/>", 100);
  EXPECT_EQ(s.getFgColor(), "#000001");
  EXPECT_EQ(s.getBgColor(), "#0010ff");
  // The text attribute was "#000" and no colour, but the replacement runs before the attributes
  // are read.
  EXPECT_EQ(*s.getXml().Find("text"), "#001");
}

// W and H are the expected total size and T and B the offsets at top and bottom, for a sign made
// with size 100. H is not simply 100 + T + B: massnahme has an offset of 30 within a height of
// 100.
struct SizeCase {
  const char* description;
  int W, H, T, B;
};

TEST(TzSizing, TypesAndMarks) {
  // Marks add to the height but replace the offset. The vehicle alone has height 124 and top
  // offset 24; staffel adds 48 and fztyp 25, so the height is 124 + 48 + 25 = 197, while the top
  // offset becomes 48 and not 72. The width attribute counts for kreis, stelledach and cleared
  // here, whereas einheit and null keep their own width.
  const SizeCase cases[] = {
      {"<einheit/>", 170, 100, 0, 0},
      {"<null width=\"50\"/>", 100, 100, 0, 0},
      {"<befehlsstelle/>", 170, 120, 0, 20},
      {"<befehlsstelle fztyp=\"x\"/>", 170, 145, 0, 25},
      {"<massnahme/>", 120, 100, 30, 0},
      {"<massnahme2/>", 120, 100, 30, 0},
      {"<gefahr/>", 120, 100, 0, 0},
      {"<gebäude/>", 150, 115, 35, 0},
      {"<fahrzeug/>", 170, 124, 24, 0},
      {"<fahrzeug fztyp=\"land\"/>", 170, 149, 24, 25},
      {"<fahrzeug einheitstyp=\"gruppe\"/>", 170, 151, 27, 0},
      {"<hubschrauber/>", 130, 100, 0, 0},
      {"<container/>", 170, 100, 10, 0},
      {"<stelledach/>", 100, 115, 20, 0},
      {"<stelledach width=\"80\"/>", 80, 115, 20, 0},
      {"<ellipse/>", 200, 100, 0, 0},
      {"<iconBrand/>", 170, 100, 0, 0},
      {"<kreis width=\"50\"/>", 50, 100, 0, 0},
      {"<kreis width=\"33\"/>", 33, 100, 0, 0},
      {"<einheit width=\"50\"/>", 170, 100, 0, 0},
      {"<Einheit/>", 170, 100, 0, 0},
      {"<GEFAHR/>", 120, 100, 0, 0},
      {"<cleared width=\"120\"/>", 120, 100, 0, 0},
      {"<person/>", 100, 100, 0, 0},
      {"<einheit einheitstyp=\"Zug\"/>", 170, 127, 27, 0},
      {"<einheit einheitstyp=\"staffel\"/>", 170, 148, 48, 0},
      {"<einheit einheitstyp=\"verband3\"/>", 170, 127, 27, 0},
      {"<einheit einheitstyp=\"kompanie\"/>", 170, 100, 0, 0},
      {"<einheit einheitstyp=\"\" fztyp=\"\"/>", 170, 100, 0, 0},
      {"<einheit fztyp=\"rad\"/>", 170, 125, 0, 25},
      {"<fahrzeug einheitstyp=\"staffel\" fztyp=\"kette\"/>", 170, 197, 48, 25},
  };
  for (const auto& c : cases) {
    TVekTaktZeichen s(c.description, 100);
    EXPECT_EQ(s.getWidth(), c.W) << c.description;
    EXPECT_EQ(s.getHeight(), c.H) << c.description;
    EXPECT_EQ(s.getOffsetTop(), c.T) << c.description;
    EXPECT_EQ(s.getOffsetBottom(), c.B) << c.description;
  }
}

TEST(TzSizing, DefaultsColoursAndFont) {
  TVekTaktZeichen plain("<einheit/>", 100);
  EXPECT_EQ(plain.getTyp(), "einheit");
  EXPECT_EQ(plain.getFontHeight(), 55);
  EXPECT_EQ(plain.getFont(), "Arial");
  EXPECT_EQ(plain.getBgColor(), "white");
  EXPECT_EQ(plain.getFgColor(), "#000001");
  EXPECT_EQ(plain.getTextColor(), "#000001");

  // textcolor follows fgcolor as read; empty values count as absent.
  TVekTaktZeichen red("<einheit fgcolor=\"red\" bgcolor=\"\" textcolor=\"\" fontsize=\"\"/>", 100);
  EXPECT_EQ(red.getTextColor(), "red");
  EXPECT_EQ(red.getBgColor(), "white");
  EXPECT_EQ(red.getFontHeight(), 55);

  TVekTaktZeichen own("<einheit fontsize=\"80\" textcolor=\"blue\" fgcolor=\"red\"/>", 100);
  EXPECT_EQ(own.getFontHeight(), 80);
  EXPECT_EQ(own.getTextColor(), "blue");

  // The font size comes from s before any height is added; other sizes scale.
  EXPECT_EQ(TVekTaktZeichen("<fahrzeug fztyp=\"land\"/>", 100).getFontHeight(), 55);
  // Half the size halves the width from 170 to 85 as well as the font height from 55 to 27.5.
  TVekTaktZeichen small("<einheit/>", 50);
  EXPECT_EQ(small.getWidth(), 85);
  EXPECT_EQ(small.getFontHeight(), 28);  // 27.5 to the even neighbour
  // The width attribute is a percentage of the size: 25 of 10 is 2.5.
  EXPECT_EQ(TVekTaktZeichen("<kreis width=\"25\"/>", 10).getWidth(), 2);  // 2.5 -> 2
}

TEST(TzSizing, NonIntegerWidthOrFontsizeFails) {
  // The unit does not use its width for sizing, yet a bad value fails there too, so the attribute
  // is converted whatever the type.
  for (const char* bad : {"<kreis width=\"50%\"/>", "<einheit width=\"1.5\"/>", "<einheit fontsize=\"gross\"/>"}) {
    EXPECT_THROW(TVekTaktZeichen(bad, 100), TzError) << bad;
  }
}

}  // namespace
