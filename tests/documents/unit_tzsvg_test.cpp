// The SVG text of a sign: header, base shapes, texts, marks, the attribute
// and icon passes, damage overlays and the inner icons given exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/tz_description.h"
#include "documents/tz_numbers.h"
#include "tz_test_support.h"

namespace {

using vek::TVekTaktZeichen;
using tztest::Lines;

// Each line ends in \r\n and the text declares ISO-8859-1; PlainUnitIsSevenLines compares this
// header character for character. Its three lines are also the first three of the five that Body()
// skips, so adding or dropping a header line means changing the count there too.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<!-- Version 1.1 // 01.07.2022 -->\r\n"
    "<!-- Erstellt mit VEK (TZ-Generator) -->\r\n";

// All expected coordinates in these tests belong to the size 100 passed here. Another size would
// call for new numbers throughout.
std::vector<std::string> Svg(const std::string& description) {
  TVekTaktZeichen sign(description, 100);
  return Lines(sign.getSVGText());
}

// The lines after the header, svg tag and polyfill line, without "</svg>".
std::vector<std::string> Body(const std::string& description) {
  std::vector<std::string> lines = Svg(description);
  // Three header lines, the svg tag, the polyfill line and "</svg>" make six, which is what a sign
  // without a shape has. With fewer lines, begin() + 5 would lie beyond end() - 1 and the copy
  // below would be undefined. An empty result therefore stands both for a sign that draws nothing
  // and for a document that is too short.
  if (lines.size() < 6) return {};
  // For the plain unit's seven lines this keeps exactly one, the frame at index 5.
  return std::vector<std::string>(lines.begin() + 5, lines.end() - 1);
}

// The lines the attribute or icon adds to the plain sign.
std::vector<std::string> Added(const std::string& type, const std::string& attributes) {
  // The plain sign serves as the yardstick, so a caller lists only what its attribute contributes
  // and need not repeat the base shape.
  const std::vector<std::string> plain = Body("<" + type + "/>");
  const std::vector<std::string> with = Body("<" + type + " " + attributes + "/>");
  // This has to come before the loop, which indexes both vectors up to plain.size(). The bracketed
  // texts here and below are never SVG lines, so a comparison with expected lines fails and shows
  // the reason in its message.
  if (with.size() < plain.size()) return {"(lines lost)"};
  for (std::size_t k = 0; k < plain.size(); ++k) {
    // The plain lines must come first and unchanged. An attribute that moves the frame, such as
    // einheitstyp="gruppe" with its y of 30 instead of 3, ends up here, so the tests of such
    // attributes use Body() instead.
    if (with[k] != plain[k]) return {"(base changed)"};
  }
  // The cast gives the iterator arithmetic a signed offset, as size() is unsigned. If nothing was
  // added, the range is empty and so is the result.
  return std::vector<std::string>(with.begin() + static_cast<long>(plain.size()), with.end());
}

// The whole document is compared here, including the parts Body() cuts away and the final line
// end. The frame leaves 3 on each side: 3 + 164 + 3 = 170 wide and 3 + 94 + 3 = 100 high.
TEST(TzSvg, PlainUnitIsSevenLines) {
  TVekTaktZeichen sign("<einheit/>", 100);
  EXPECT_EQ(sign.getSVGText(),
            kHeader +
                "<svg width=\"170\" height=\"100\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">\r\n"
                "<line x1=\"0\" y1=\"0\" x2=\"170\" y2=\"100\" stroke=\"none\" stroke-width=\"1\" id=\"polyfill\"/>\r\n"
                "<rect x=\"3\" y=\"3\" width=\"164\" height=\"94\" stroke=\"#000001\" fill=\"white\" "
                "stroke-width=\"7\" id=\"rechteck\"/>\r\n"
                "</svg>\r\n");
  // A second call gives the same single document.
  EXPECT_EQ(sign.getSVG().size(), 7u);
  // The text and the line list are asked for from the same object, three builds in all. If lines
  // were kept from one call to the next, the count would grow beyond 7.
  EXPECT_EQ(sign.getSVG().size(), 7u);
}

// The order is body, wheels, text. With fztyp="land" the body starts at y 27, which is 24 below
// the unit frame's 3, and the text moves with it: text_fzg sits at y 106 here and at 82 on a unit.
// The wheels stand 20 in from the body's edges, at 3 + 20 = 23 and 167 - 20 = 147.
TEST(TzSvg, VehicleWithWheelsAndText) {
  EXPECT_EQ(Body("<fahrzeug fztyp=\"land\" text_fzg=\"LF 20\"/>"),
            (std::vector<std::string>{
                "<path d=\"M3 121 L167 121 L167 27 Q85 59 3 27 Z\" stroke=\"#000001\" fill=\"white\" "
                "stroke-width=\"8\" stroke-linejoin=\"miter\" id=\"fahrzeug\"/>",
                "<circle cx=\"23\" cy=\"135\" r=\"9\" stroke=\"#000001\" stroke-width=\"5\" fill=\"white\"/>",
                "<circle cx=\"147\" cy=\"135\" r=\"9\" stroke=\"#000001\" stroke-width=\"5\" fill=\"white\"/>",
                " <text text-anchor=\"middle\" x=\"85\" y=\"106\" font-family=\"Arial\" font-size=\"55\" "
                "font-weight=\"normal\" fill=\"#000001\">LF 20</text>",
            }));
}

// These descriptions end in ">" without a slash, and the first one carries iconbig twice. Both
// must be accepted, so a strict XML parser could not simply take over the reading of descriptions.
// The cases also combine many attributes in one sign, where the other tests look at few at a time.
TEST(TzSvg, GoldenDocumentsFromFixtures) {
  struct Case {
    const char* description;
    const char* fixture;
  } cases[] = {
      {"<fahrzeug iconbig=\"schlauchwagen\" iconbig=\"brandbekaempfung\" fztyp=\"land\" text_fzg=\"SW\" "
       "text_funktion_fzg=\"1\" text_rufname=\"Florian 1/64\" text_traeger=\"FF\" fgcolor=\"#000000\" "
       "bgcolor=\"#ff0000\" fontsize=\"55\">",
       "tz_fahrzeug_schlauchwagen.svg"},
      {"<stelledach iconbig=\"stelledach_oben\" text_person=\"LtS\" fgcolor=\"#000000\" bgcolor=\"#ffff00\" "
       "fontsize=\"80\">",
       "tz_stelledach_lts.svg"},
  };
  for (const auto& c : cases) {
    const std::string expected =
        vektest::ReadFile(std::string(VEK_SOURCE_DIR) + "/tests/documents/fixtures/" + c.fixture);
    // An empty text means there is no fixture to compare with. The ASSERT leaves the whole test at
    // this point, so the cases after it do not run either.
    ASSERT_FALSE(expected.empty()) << c.fixture;
    TVekTaktZeichen sign(c.description, 100);
    EXPECT_EQ(sign.getSVGText(), expected) << c.fixture;
  }
}

// The lines are compared in order because SVG paints later elements over earlier ones. In
// "wasserfz", for example, the same path is drawn first with a white stroke of 8 and then with a
// dark one of 3, which leaves a white rim around the outline.
TEST(TzSvg, BaseShapesAtSize100) {
  struct Case {
    const char* type;
    std::vector<std::string> lines;
  } cases[] = {
      {"kreis",
       {"<circle cx=\"50\" cy=\"50\" r=\"47\" stroke=\"#000001\" fill=\"white\" stroke-width=\"5\" id=\"kreis\"/>"}},
      {"massnahme",
       {"<path d=\"M3 97 L3 68  L60 3 L118 68 L118 97 Z\" stroke=\"#000001\" fill=\"white\" stroke-width=\"7\" "
        "id=\"massnahme2\"/>"}},
      {"gebäude",
       {"<path d=\"M1 37 L75 5 L149 37\" stroke-linejoin=\"arcs\" stroke=\"#000001\" fill=\"white\" "
        "stroke-width=\"7\" id=\"gebaeude\"/>",
        "<rect x=\"3\" y=\"37\" width=\"144\" height=\"74\" stroke=\"#000001\" fill=\"white\" stroke-width=\"7\"/>"}},
      {"container",
       {"<circle cx=\"10\" cy=\"24\" r=\"8\" stroke=\"#000001\" stroke-width=\"5\" fill=\"none\"/>",
        "<path d=\"M13 97 L167 97 L167 13 Q92 45 13 13 L13 99\" stroke=\"#000001\" fill=\"white\" "
        "stroke-width=\"5\" stroke-linejoin=\"miter\"/>"}},
      {"person",
       {"<path d=\"M50 3 L97 50 L50 97 L3 50 Z\" stroke=\"#000001\" fill=\"white\" stroke-width=\"6\" id=\"person\"/>"}},
      {"wasserfz",
       {"<path d=\"M4 55 A47 50 0 0 0 96,55 Z\" stroke=\"white\" fill=\"white\" stroke-width=\"8\" "
        "id=\"fahrzeug_bg\" stroke-linejoin=\"miter\"/>",
        "<path d=\"M4 55 A47 50 0 0 0 96,55 Z\" stroke=\"#000001\" fill=\"none\" stroke-width=\"3\" "
        "id=\"fahrzeug_bg\" stroke-linejoin=\"miter\"/>"}},
      {"iconRettungKreis",
       {"<circle cx=\"50\" cy=\"50\" r=\"47\" stroke=\"#000001\" fill=\"white\" stroke-width=\"7\" id=\"iconKreis\"/>",
        "<rect x=\"40\" y=\"15\" width=\"20\" height=\"70\" stroke=\"#000001\" fill=\"#000001\" rx=\"0\" ry=\"0\" "
        "stroke-width=\"1\" id=\"iconBarV\"/>",
        "<rect x=\"15\" y=\"40\" width=\"69\" height=\"20\" stroke=\"#000001\" fill=\"#000001\" rx=\"0\" ry=\"0\" "
        "stroke-width=\"1\" id=\"iconBarH\"/>"}},
      {"hubschrauber",
       {"<line x1=\"65\" y1=\"35\" x2=\"65\" y2=\"85\" stroke=\"#000001\" stroke-width=\"6\"/>",
        "<line x1=\"39\" y1=\"85\" x2=\"91\" y2=\"85\" stroke=\"#000001\" stroke-width=\"6\"/>",
        "<ellipse cx=\"39\" cy=\"35\" rx=\"25\" ry=\"11\" stroke=\"#000001\" fill=\"white\" stroke-width=\"6\"/>",
        "<ellipse cx=\"91\" cy=\"35\" rx=\"25\" ry=\"11\" stroke=\"#000001\" fill=\"white\" stroke-width=\"6\"/>"}},
      {"Einheit", {}},
      {"cleared", {}},
  };
  // The last two cases expect an empty body. "Einheit" draws nothing although "einheit" draws a
  // frame, so type names are case-sensitive, and an unmatched name gives an empty picture instead
  // of an error.
  for (const auto& c : cases) EXPECT_EQ(Body(std::string("<") + c.type + "/>"), c.lines) << c.type;
}

// The space above the frame depends on the kind of unit: gruppe moves the frame from y 3 to 30,
// which is 27, and staffel moves it to 51, which is 48. The two gruppe dots lie 20 to either side
// of the middle, at 85 - 20 = 65 and 85 + 20 = 105.
TEST(TzSvg, UnitMarks) {
  // The frame moves below the band, then come the marks.
  EXPECT_EQ(Body("<einheit einheitstyp=\"gruppe\"/>"),
            (std::vector<std::string>{
                "<rect x=\"3\" y=\"30\" width=\"164\" height=\"94\" stroke=\"#000001\" fill=\"white\" "
                "stroke-width=\"7\" id=\"rechteck\"/>",
                "<circle cx=\"65\" cy=\"12\" r=\"10\" stroke=\"#000001\" stroke-width=\"3\" fill=\"#000001\"/>",
                "<circle cx=\"105\" cy=\"12\" r=\"10\" stroke=\"#000001\" stroke-width=\"3\" fill=\"#000001\"/>"}));
  const auto verband = Body("<einheit einheitstyp=\"verband2\"/>");
  // ASSERT and not EXPECT, because the lines below index into the vector and a shorter one would
  // be read out of range.
  ASSERT_EQ(verband.size(), 3u);
  EXPECT_EQ(verband[1], "<rect x=\"80\" y=\"1\" stroke-width=\"0\" fill=\"#000001\" width=\"6\" height=\"20\"/>");
  EXPECT_EQ(verband[2], "<rect x=\"90\" y=\"1\" stroke-width=\"0\" fill=\"#000001\" width=\"6\" height=\"20\"/>");
  const auto staffel = Body("<einheit einheitstyp=\"staffel\"/>");
  ASSERT_EQ(staffel.size(), 3u);
  EXPECT_NE(staffel[0].find("y=\"51\""), std::string::npos);
  // This mark sits at cy 35, lower than the gruppe dots at 12, so it needs the higher band that
  // pushes the frame down to 51.
  EXPECT_NE(staffel[2].find("cx=\"85\" cy=\"35\""), std::string::npos);
  // Sized with the band, but drawn only for the exact keyword.
  EXPECT_EQ(Body("<einheit einheitstyp=\"Zug\"/>").size(), 1u);
  // Four lines are the frame and three marks, for zug as well as for verband3. "Zug" above leaves
  // only the frame.
  EXPECT_EQ(Body("<einheit einheitstyp=\"zug\"/>").size(), 4u);
  EXPECT_EQ(Body("<einheit einheitstyp=\"verband3\"/>").size(), 4u);
}

// The counts include the body line: gelände adds three marks and schiene four, against the two
// wheels of "land". For kette the mark is one rectangle from y 124 to 143, below the body's lower
// edge at 121.
TEST(TzSvg, VehicleKindMarks) {
  EXPECT_EQ(Body("<fahrzeug fztyp=\"gelände\"/>").size(), 4u);
  EXPECT_EQ(Body("<fahrzeug fztyp=\"schiene\"/>").size(), 5u);
  EXPECT_EQ(Body("<fahrzeug fztyp=\"kette\"/>")[1],
            "<rect x=\"10\" y=\"124\" width=\"150\" height=\"19\" stroke=\"#000001\" stroke-width=\"3\" fill=\"white\"/>");
  EXPECT_EQ(Body("<fahrzeug fztyp=\"Land\"/>").size(), 1u);  // band reserved, nothing drawn
}

// Each line holds what stands between "text-anchor=" and the closing bracket, so anchor, position,
// font size and colour are all fixed for each kind. The colour "t" is a mere marker that passes
// through unchanged. Only text_gefahr_typ shows #000001 instead, as it does not take textcolor.
TEST(TzSvg, EveryTextKind) {
  struct Case {
    const char* kind;
    const char* line;
  } cases[] = {
      {"text", "\"middle\" x=\"85\" y=\"70\" font-family=\"Arial\" font-size=\"55\" font-weight=\"normal\" fill=\"t\""},
      {"text_huge", "\"middle\" x=\"85\" y=\"81\" font-family=\"Arial\" font-size=\"87\" font-weight=\"normal\" fill=\"t\""},
      {"text_person", "\"middle\" x=\"85\" y=\"58\" font-family=\"Arial\" font-size=\"22\" font-weight=\"normal\" fill=\"t\""},
      {"text_stelle", "\"middle\" x=\"85\" y=\"61\" font-family=\"Arial\" font-size=\"29\" font-weight=\"normal\" fill=\"t\""},
      {"text_high", "\"middle\" x=\"85\" y=\"60\" font-family=\"Arial\" font-size=\"55\" font-weight=\"normal\" fill=\"t\""},
      {"text_fzg", "\"middle\" x=\"85\" y=\"82\" font-family=\"Arial\" font-size=\"55\" font-weight=\"normal\" fill=\"t\""},
      {"text_traeger", "\"middle\" x=\"136\" y=\"90\" font-family=\"Arial\" font-size=\"22\" font-weight=\"normal\" fill=\"t\""},
      {"text_funktion", "\"start\" x=\"8\" y=\"26\" font-family=\"Arial\" font-size=\"22\" font-weight=\"normal\" fill=\"t\""},
      {"text_funktion_fzg", "\"start\" x=\"8\" y=\"46\" font-family=\"Arial\" font-size=\"22\" font-weight=\"normal\" fill=\"t\""},
      {"text_dekon", "\"middle\" x=\"87\" y=\"90\" font-family=\"Arial\" font-size=\"25\" font-weight=\"normal\" fill=\"t\""},
      {"text_tesi", "\"middle\" x=\"87\" y=\"27\" font-family=\"Arial\" font-size=\"25\" font-weight=\"normal\" fill=\"t\""},
      {"text_wasserfz", "\"middle\" x=\"87\" y=\"82\" font-family=\"Arial\" font-size=\"28\" font-weight=\"normal\" fill=\"t\""},
      {"text_rufname", "\"left\" x=\"8\" y=\"87\" font-family=\"Arial\" font-size=\"19\" font-weight=\"normal\" fill=\"t\""},
      {"text_container", "\"left\" x=\"17\" y=\"87\" font-family=\"Arial\" font-size=\"19\" font-weight=\"normal\" fill=\"t\""},
      {"text_gefahr_typ", "\"left\" x=\"7\" y=\"100\" font-family=\"Arial\" font-size=\"54\" font-weight=\"normal\" fill=\"#000001\""},
      {"text_gefahr", "\"middle\" x=\"85\" y=\"34\" font-family=\"Arial\" font-size=\"25\" font-weight=\"normal\" fill=\"t\""},
  };
  for (const auto& c : cases) {
    // textcolor stands after the text in the description and still colours it, so the colour must
    // be known before the text is written. Reading the attributes strictly one by one would break
    // this.
    const std::vector<std::string> added = Added("einheit", std::string(c.kind) + "=\"X\" textcolor=\"t\"");
    // Exactly one line means that a text neither moves the frame nor brings marks of its own.
    ASSERT_EQ(added.size(), 1u) << c.kind;
    EXPECT_EQ(added[0], std::string(" <text text-anchor=") + c.line + ">X</text>") << c.kind;
  }
}

// An offset at the top takes its amount from the usable height: 100 - 20 leaves 80. A text is
// placed when its attribute is reached and so sees only the offsets before it. The icon is drawn
// after all attributes and sees every offset, which is why both orders give the same cross,
// centred at 20 + 80 / 2 = 60.
TEST(TzSvg, OffsetsActOnWhatFollows) {
  // Before the text: the text moves down; after it: only the icons move.
  const auto before = Body("<einheit add_offset_top=\"20\" text=\"A\" iconbig=\"rettung\"/>");
  const auto after = Body("<einheit text=\"A\" add_offset_top=\"20\" iconbig=\"rettung\"/>");
  ASSERT_EQ(before.size(), 4u);
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(before[0], after[0]);  // the frame stays at y 3
  EXPECT_NE(before[0].find("y=\"3\""), std::string::npos);
  EXPECT_NE(before[1].find("y=\"76\""), std::string::npos);  // 20 + r(0.7 × 80)
  EXPECT_NE(after[1].find("y=\"70\""), std::string::npos);
  for (const auto* body : {&before, &after}) {
    EXPECT_EQ((*body)[2], "<line x1=\"1\" y1=\"60\" x2=\"169\" y2=\"60\" stroke-width=\"5\" stroke=\"#000001\"/>");
    EXPECT_EQ((*body)[3], "<line x1=\"85\" y1=\"21\" x2=\"85\" y2=\"99\" stroke-width=\"5\" stroke=\"#000001\"/>");
  }
  // A negative bottom offset enlarges the usable height to 100 + 10 = 110, and 0.7 × 110 = 77. The
  // top stays at 0, so nothing else is added.
  EXPECT_NE(Body("<einheit add_offset_bottom=\"-10\" text=\"A\"/>")[1].find("y=\"77\""), std::string::npos);
}

// The signs are constructed outside EXPECT_THROW: a bad offset must not fail the constructor, only
// the later build. In the second sign each value is a valid integer by itself, but repeated
// offsets are added up, and 2147483647 + 1 exceeds a 32-bit int. That must be reported and not
// wrap around to a negative offset.
TEST(TzSvg, NonIntegerOffsetFailsTheBuild) {
  TVekTaktZeichen sign("<einheit add_offset_top=\"1.5\"/>", 100);
  EXPECT_THROW(sign.getSVG(), vek::tz::TzError);
  TVekTaktZeichen huge("<einheit add_offset_top=\"2147483647\" add_offset_top=\"1\"/>", 100);
  EXPECT_THROW(huge.getSVG(), vek::tz::TzError);
}

// text_huge takes the place of the two bars, so three lines become two: the frame and the text.
// Added() cannot be used for this, since it would report lost lines.
TEST(TzSvg, RescueFrameWithoutCrossUnderHugeText) {
  const auto plain = Body("<iconRettung/>");
  const auto huge = Body("<iconRettung text_huge=\"1\"/>");
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(huge.size(), 2u);
  EXPECT_EQ(plain[0], huge[0]);
  EXPECT_NE(huge[1].find(">1</text>"), std::string::npos);
}

// Values are decoded when the description is read and escaped again when written, so "&amp;" must
// come out as "&amp;" and not as "&amp;amp;". The quote in bgcolor matters most, because unescaped
// it would end the fill attribute early.
TEST(TzSvg, ValuesAreEscapedAndBlackIsReplaced) {
  const auto body = Body("<einheit text=\"A &amp; &lt;B&gt; &quot;\" fgcolor=\"black\" textcolor=\"black\" "
                         "bgcolor=\"a&quot;b\"/>");
  ASSERT_EQ(body.size(), 2u);
  EXPECT_NE(body[0].find("fill=\"a&quot;b\""), std::string::npos);
  EXPECT_NE(body[1].find(">A &amp; &lt;B&gt; &quot;</text>"), std::string::npos);
  EXPECT_NE(body[1].find("fill=\"black\""), std::string::npos);  // textcolor is kept
  // fgcolor="black" has to become #000001 in the overlay and in the base shape alike. Added()
  // checks the latter without saying so, as it accepts only a base equal to the plain person's,
  // whose stroke is #000001.
  EXPECT_EQ(Added("person", "fgcolor=\"black\" schaden=\"personverletzt\""),
            (std::vector<std::string>{"<line x1=\"50\" y1=\"5\" x2=\"50\" y2=\"95\" stroke=\"#000001\" stroke-width=\"4\"/>"}));
}

// Repeated attributes all take effect; none replaces an earlier one of the same name. Texts and
// damage are written as they are met, while icons wait until the end and keep their own order, so
// krankenhaus comes before rettung although the text stands between them. The unknown damage and
// the unknown icon add nothing and stop nothing.
TEST(TzSvg, AttributePassInDocumentOrderIconsLast) {
  const auto body = Body("<einheit iconbig=\"krankenhaus\" text=\"T\" iconbig=\"rettung\" schaden=\"blockiert\" "
                         "schaden=\"nichts\" iconbig=\"unbekannt\"/>");
  // frame, text, four block lines, two hospital bars, the rescue cross.
  ASSERT_EQ(body.size(), 1u + 1 + 4 + 2 + 2);
  EXPECT_NE(body[1].find("<text"), std::string::npos);
  EXPECT_NE(body[2].find("x1=\"5\""), std::string::npos);
  // The width is 170, and 170 / 4 = 42.5 is written as 42. A change to rounding halves up would
  // show here.
  EXPECT_NE(body[6].find("x1=\"42\""), std::string::npos);  // hospital bar at r(W / 4)
  EXPECT_NE(body[8].find("x1=\"1\" y1=\"50\""), std::string::npos);  // then the cross
}

// Added() also proves that damage leaves the base shape as it was and is painted on top of it. The
// corners are whole numbers that do not repeat evenly: the vollbrand triangles are 34, 34 and 33
// wide (3 to 37, 40 to 74, 78 to 111). For teilzerstört the lines start or end a quarter of the
// height from a corner, at 25 and 75, and at 170 - 25 = 145.
TEST(TzDamage, OverlaysGivenExactly) {
  struct Case {
    const char* type;
    const char* schaden;
    std::vector<std::string> lines;
  } cases[] = {
      {"person", "persontot",
       {"<line x1=\"50\" y1=\"5\" x2=\"50\" y2=\"95\" stroke=\"#000001\" stroke-width=\"4\"/>",
        "<line x1=\"25\" y1=\"30\" x2=\"75\" y2=\"30\" stroke=\"#000001\" stroke-width=\"4\"/>"}},
      {"einheit", "vollbrand",
       {"<path d=\"M3 96 L37 96 L37 0 Z\" stroke=\"red\" fill=\"white\" stroke-width=\"6\"/>",
        "<path d=\"M40 96 L74 96 L74 0 Z\" stroke=\"red\" fill=\"white\" stroke-width=\"6\"/>",
        "<path d=\"M78 96 L111 96 L111 0 Z\" stroke=\"red\" fill=\"white\" stroke-width=\"6\"/>"}},
      {"fahrzeug", "angeschlagen",
       {"<line x1=\"2\" y1=\"2\" x2=\"168\" y2=\"98\" stroke=\"#000001\" stroke-width=\"6\"/>",
        "<line x1=\"2\" y1=\"98\" x2=\"168\" y2=\"2\" stroke=\"#000001\" stroke-width=\"6\"/>"}},
      {"einheit", "teilzerstört",
       {"<line x1=\"25\" y1=\"2\" x2=\"168\" y2=\"75\" stroke=\"#000001\" stroke-width=\"6\"/>",
        "<line x1=\"2\" y1=\"25\" x2=\"145\" y2=\"98\" stroke=\"#000001\" stroke-width=\"6\"/>",
        "<line x1=\"25\" y1=\"98\" x2=\"168\" y2=\"25\" stroke=\"#000001\" stroke-width=\"6\"/>",
        "<line x1=\"2\" y1=\"75\" x2=\"145\" y2=\"2\" stroke=\"#000001\" stroke-width=\"6\"/>"}},
      {"persontransport", "ptransportiert",
       {"<line x1=\"5\" y1=\"90\" x2=\"93\" y2=\"90\" stroke=\"#000001\" stroke-width=\"4\"/>",
        "<polygon points=\"93,90 85,85 85,95\" stroke-width=\"4\" stroke=\"#000001\" fill=\"#000001\"/>",
        "<line x1=\"96\" y1=\"80\" x2=\"96\" y2=\"100\" stroke=\"#000001\" stroke-width=\"6\"/>"}},
      {"person", "personfuehrung",
       {"<path d=\"M50 3 L75 25 L25 25\" fill=\"#000001\" stroke-width=\"0\"/>"}},
      {"gefahr", "elektro",
       {"<path d=\"M60 15 L54 37 L66 30 L60 52\" stroke=\"#000001\" fill=\"white\" stroke-width=\"5\"/>",
        "<polygon points=\"57,51 63,53 58,59\" stroke-width=\"5\" stroke=\"#000001\" fill=\"#000001\" "
        "stroke-linejoin=\"miter\"/>"}},
      {"gefahr", "wasser",
       {"<path d=\"M40 23 C53 43 66 3 79 28\" style=\"fill:none;stroke-width:5;stroke:#000001;\"/>",
        "<path d=\"M40 35 C53 55 66 15 79 40\" style=\"fill:none;stroke-width:5;stroke:#000001;\"/>"}},
      {"person", "unbekannt", {}},
  };
  for (const auto& c : cases) {
    // The damage name is part of the message because types such as "person" and "gefahr" occur in
    // several cases.
    EXPECT_EQ(Added(c.type, std::string("schaden=\"") + c.schaden + "\""), c.lines) << c.type << " " << c.schaden;
  }
}

// Stronger forms of a damage have more lines than weaker ones: teilblockiert 2 and blockiert 4,
// entstehungsbrand 1 and fortentwickelterbrand 2. Only the number is checked for these, so a wrong
// coordinate in them would pass here.
TEST(TzDamage, GroupsShareTheirFirstRow) {
  auto count = [](const char* type, const char* s) { return Added(type, std::string("schaden=\"") + s + "\"").size(); };
  EXPECT_EQ(count("einheit", "teilblockiert"), 2u);
  EXPECT_EQ(count("einheit", "blockiert"), 4u);
  EXPECT_EQ(count("einheit", "zerstört"), 6u);
  EXPECT_EQ(count("einheit", "entstehungsbrand"), 1u);
  EXPECT_EQ(count("einheit", "fortentwickelterbrand"), 2u);
  EXPECT_EQ(count("einheit", "tiertot"), 3u);
  EXPECT_EQ(count("person", "personverschüttet_verletzt"), 2u);
  const auto flooded = Added("gefahr", "schaden=\"gebiet_ueberschwemmt\"");
  // The twelve arcs form waves, each arc 12 wide. The first bends up from y 25 (control point 15)
  // and the next, to its left, bends down (control point 35), so the two join at x 66. The last
  // index used below is 11, hence the ASSERT.
  ASSERT_EQ(flooded.size(), 12u);
  EXPECT_EQ(flooded[0], "<path d=\"M66 25 Q72 15 78 25\" stroke-width=\"5\" stroke=\"#000001\" fill=\"none\"/>");
  EXPECT_EQ(flooded[1], "<path d=\"M54 25 Q60 35 66 25\" stroke-width=\"5\" stroke=\"#000001\" fill=\"none\"/>");
  EXPECT_EQ(flooded[11], "<path d=\"M84 50 Q78 40 72 50\" stroke-width=\"5\" stroke=\"#000001\" fill=\"none\"/>");
}

// Some numbers can be checked by hand. The transport cross ends on its circle: 33 × 0.707 is about
// 23, giving 85 - 23 = 62 and 50 - 23 = 27. The control point at -10 in stelle_oben does not take
// the curve out of the picture, since its peak is halfway between 22 and -10, at y 6. rettungna is
// the rettung cross with one more bar at y 75.
TEST(TzIcons, IconsGivenExactly) {
  struct Case {
    const char* type;
    const char* icon;
    std::vector<std::string> lines;
  } cases[] = {
      {"einheit", "rettung",
       {"<line x1=\"1\" y1=\"50\" x2=\"169\" y2=\"50\" stroke-width=\"5\" stroke=\"#000001\"/>",
        "<line x1=\"85\" y1=\"1\" x2=\"85\" y2=\"99\" stroke-width=\"5\" stroke=\"#000001\"/>"}},
      {"einheit", "fuehrung",
       {"<rect x=\"5\" y=\"5\" width=\"160\" height=\"4\" stroke=\"#000001\" fill=\"#000001\" stroke-width=\"5\" "
        "id=\"rechteck\"/>"}},
      {"einheit", "brandbekaempfung",
       {"<line x1=\"1\" y1=\"51\" x2=\"170\" y2=\"51\" stroke-width=\"6\" stroke=\"#000001\"/>",
        "<line x1=\"120\" y1=\"51\" x2=\"168\" y2=\"2\" stroke-width=\"5\" stroke=\"#000001\"/>",
        "<line x1=\"120\" y1=\"51\" x2=\"168\" y2=\"98\" stroke-width=\"5\" stroke=\"#000001\"/>"}},
      {"einheit", "verpflegung",
       {"<path d=\"M 85 63 L 102 82 A 24 24 0 1 1 102 48 L 85 66\" stroke-width=\"5\" stroke=\"#000001\" "
        "fill=\"none\"/>"}},
      {"einheit", "transport",
       {"<circle cx=\"85\" cy=\"50\" r=\"33\" stroke=\"#000001\" fill=\"none\" stroke-width=\"5\"/>",
        "<line x1=\"62\" y1=\"27\" x2=\"108\" y2=\"73\" stroke-width=\"5\" stroke=\"#000001\"/>",
        "<line x1=\"62\" y1=\"73\" x2=\"108\" y2=\"27\" stroke-width=\"5\" stroke=\"#000001\"/>"}},
      {"kreis", "stelle_oben",
       {"<path d=\"M16 22 Q50 -10 83 22 Z\" stroke=\"#000001\" fill=\"#000001\" stroke-width=\"7\" "
        "stroke-linejoin=\"miter\"/>"}},
      {"kreis", "stelle_unten",
       {"<path d=\"M21 83 Q50 105 78 83 Z\" stroke=\"#000001\" fill=\"#000001\" stroke-width=\"7\" "
        "stroke-linejoin=\"miter\"/>"}},
      {"stelledach", "stelledach_oben",
       {"<path d=\"M19 37 Q50 10 80 37 Z\" stroke=\"#000001\" fill=\"#000001\" stroke-width=\"7\" "
        "stroke-linejoin=\"miter\"/>"}},
      {"einheit", "rettungna",
       {"<line x1=\"1\" y1=\"50\" x2=\"169\" y2=\"50\" stroke-width=\"5\" stroke=\"#000001\"/>",
        "<line x1=\"85\" y1=\"1\" x2=\"85\" y2=\"99\" stroke-width=\"5\" stroke=\"#000001\"/>",
        "<line x1=\"65\" y1=\"75\" x2=\"105\" y2=\"75\" stroke-width=\"5\" stroke=\"#000001\"/>"}},
      {"fahrzeug", "fzg_rettung",
       {"<line x1=\"1\" y1=\"74\" x2=\"169\" y2=\"74\" stroke-width=\"5\" stroke=\"#000001\"/>",
        "<line x1=\"85\" y1=\"45\" x2=\"85\" y2=\"123\" stroke-width=\"5\" stroke=\"#000001\"/>"}},
      {"einheit", "unbekannt", {}},
  };
  for (const auto& c : cases) {
    // An unknown icon must give an empty list, which means the sign is still drawn, just without
    // an icon.
    EXPECT_EQ(Added(c.type, std::string("iconbig=\"") + c.icon + "\""), c.lines) << c.type << " " << c.icon;
  }
}

// The value is the inside of one tag without its brackets, in single quotes because the
// description uses double ones. It is rebuilt and not copied: the output has double quotes and
// ends in " />". Entities are decoded twice, once with the description and once with the element,
// so "a&amp;amp;b" becomes "a&b" and is written as "a&amp;b". Likewise "&amp;#117;rl(x)" becomes
// "url(x)" and is refused, so the check must look at the decoded value. Names and values are
// matched regardless of case, as ONclick and "URL (x)" show.
TEST(TzIcons, OwnSvgOnlyAsOnePlainElement) {
  struct Case {
    const char* value;
    const char* line;  // nullptr: refused
  } cases[] = {
      {"circle cx='10' cy='10' r='5' fill='red'", "<circle cx=\"10\" cy=\"10\" r=\"5\" fill=\"red\" />"},
      {"path d='M0 0 L10 10' stroke='#000001' stroke-width='3'",
       "<path d=\"M0 0 L10 10\" stroke=\"#000001\" stroke-width=\"3\" />"},
      {"text x='1' y='2' font-size='9'", "<text x=\"1\" y=\"2\" font-size=\"9\" />"},
      {"rect x='1' fill='a&amp;amp;b'", "<rect x=\"1\" fill=\"a&amp;b\" />"},
      {"polyline points='1,2 3,4'", "<polyline points=\"1,2 3,4\" />"},
      {"script", nullptr},
      {"image href='x.png'", nullptr},
      {"rect onload='alert(1)'", nullptr},
      {"rect ONclick='alert(1)'", nullptr},
      {"rect xlink:href='#a'", nullptr},
      {"rect href='#a'", nullptr},
      {"rect style='fill:red'", nullptr},
      {"rect fill='url(#g)'", nullptr},
      {"rect fill='URL (x)'", nullptr},
      {"rect fill='&amp;#117;rl(x)'", nullptr},
      {"rect fill='javascript:x'", nullptr},
      {"rect xmlns='http://www.w3.org/1999/xhtml'", nullptr},
      {"rect x='1'/><script>alert(1)</script><rect x='1'", nullptr},
      {"rect x='1' x='2'", nullptr},
      {"rect x='1' y='<'", nullptr},
      {"rect x='&nbsp;'", nullptr},
      {"rect x='1'y='2'", nullptr},
      {"text x='1'>Hallo</text", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> added = Added("einheit", std::string("ownsvg=\"") + c.value + "\"");
    if (c.line == nullptr) {
      // A refusal is silent: no exception, and the rest of the sign stays complete. A lost or
      // changed base would make Added() return its one-line marker, and the list would not be
      // empty.
      EXPECT_TRUE(added.empty()) << c.value;
    } else {
      EXPECT_EQ(added, std::vector<std::string>{c.line}) << c.value;
    }
  }
}

}  // namespace
