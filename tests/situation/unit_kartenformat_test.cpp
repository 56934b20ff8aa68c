// The map element document and the browser's features: both conversions,
// the label display form and the colour conversions, on the texts the
// browser and other programs exchange through MAP_LAGEKARTE.
#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "core/json_value.h"
#include "situation/kartendokument.h"
#include "situation/kartenfarben.h"
#include "situation/kartenformat.h"
#include "support/logcapture.h"

namespace vek {
namespace {

using vektest::LogCapture;

std::string Doc(const std::string& elements) { return "<vekmap>" + elements + "</vekmap>"; }

// Spells out a feature exactly as XML2JSON must write it, since the tests compare text: key order
// counts, and so does whether a value is quoted. coords is raw JSON, so 7.10 keeps its zero. props
// is either empty or begins with a comma, because it follows the id.
std::string F(const std::string& type, const std::string& coords, const std::string& props) {
  return "{\"geometry\":{\"type\":\"" + type + "\",\"coordinates\":" + coords +
         "},\"type\":\"Feature\",\"properties\":{\"id\":\"7\"" + props + "}}";
}

// The browser's strict reading of a feature list (as the map request joins it).
::testing::AssertionResult StrictJsonList(const std::string& features) {
  rapidjson::Document d;
  const std::string text = "[" + features + "]";
  // Without this flag rapidjson lets malformed UTF-8 through. An empty feature list becomes [] and
  // passes.
  d.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
  if (d.HasParseError())
    return ::testing::AssertionFailure() << rapidjson::GetParseError_En(d.GetParseError()) << " at "
                                         << d.GetErrorOffset() << " in " << text;
  return ::testing::AssertionSuccess();
}

// The result serves two purposes at once: HTML entities for the browser and backslash escapes for
// the JSON string it is put into. Outer spaces are cut and inner ones become &nbsp;. A quotation
// mark becomes two acute accents and therefore cannot end the JSON string.
TEST(HTMLEntities, GivesTheLabelsDisplayForm) {
  struct Case {
    std::string in, out;
  };
  // Umlauts and ß get names; é and € stay as UTF-8 bytes. One literal is split before the b
  // because a hexadecimal escape takes in every following hex digit, and b is one.
  const Case cases[] = {
      {" Größe 3 ", "Gr&ouml;&szlig;e&nbsp;3"},
      {"ÄÖÜäöüß", "&Auml;&Ouml;&Uuml;&auml;&ouml;&uuml;&szlig;"},
      {"a\"b", "a\xC2\xB4\xC2\xB4" "b"},
      {"<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"},
      {"a\\b", "a\\\\b"},
      {"l1\nl2\rl3\tl4\bl5\fl6", "l1\\nl2\\rl3\\tl4\\bl5\\fl6"},
      {"x\x01y\x1f", "x\\u0001y"},  // other control characters as \u escapes; trailing ones trimmed
      {"&nbsp;Tür", "&nbsp;T&uuml;r"},  // "&" stays, so entity labels keep working
      {"Café €", "Café&nbsp;€"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HTMLEntities(c.in), c.out) << c.in;
}

// A stored number holds blue * 65536 + green * 256 + red, the reverse of CSS: 65535 is 255 * 256 +
// 255, so green and red are full and the result is #ffff00. A cl name loses its prefix and keeps
// its case, except clWindowText, which becomes black in just that spelling. The negative system
// colours count up from -16777216. Unreadable text gives an empty string, as does 4294967296,
// which no longer fits into 32 bits.
TEST(MapColors, StoredColourToCss) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"255", "#ff0000"},       {"65535", "#ffff00"},    {"16777215", "#ffffff"}, {"0", "#000000"},
      {" 8421504 ", "#808080"}, {"clWindowText", "black"}, {"clRed", "Red"},       {"clwindowtext", "windowtext"},
      {"abc", ""},              {"", ""},                {"4294967296", ""},      {"12.5", ""},
      {"-16777211", "#ffffff"},  // system colour 5 (Window) from the fixed table
      {"-16777208", "#000000"},  // system colour 8 (WindowText)
      {"-16777203", "#0078d7"},  // system colour 13 (Highlight)
  };
  for (const Case& c : cases) EXPECT_EQ(MapColorToCSS(c.in), c.out) << c.in;
}

// The way back puts red in the lowest byte: #00FF00 is 255 * 256 = 65280. Short forms are not
// widened: #fff gives 4095 = 15 * 256 + 255, that is red 255 and green 15. Names match in any
// case, but without the cl prefix that the other direction strips, so clRed ends as 0 like an
// unknown name. A result of 0 can therefore mean black or unreadable.
TEST(MapColors, CssColourToStored) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"#ff0000", "255"},    {"#00FF00", "65280"},   {"#0000ff", "16711680"}, {"red", "255"},
      {"RED", "255"},        {"orange", "0"},         {"255", "0"},            {"#fff", "4095"},
      {"#gg0000", "0"},      {"#", "0"},              {"", "0"},               {"MoneyGreen", "12639424"},
      {"none", "536870911"}, {"windowtext", "-16777208"}, {"3ddkshadow", "-16777195"}, {"clRed", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(CSSColorToMapColor(c.in), c.out) << c.in;
}

struct ReadCase {
  const char* what;
  std::string document;
  std::string features;
};

// Defaults depend on the element: a linie is 2 wide, a circle, rectangle or polygon 1, and their
// colour is black if draw is absent. Fill has three states: a colour is converted, an empty
// attribute gives yellow, and an absent one gives an empty string for a circle but white for a
// polygon. Unknown elements and images of another typ are passed over. The hazard area writes its
// width as a quoted string, the other shapes as a number.
TEST(XML2JSON, ElementKinds) {
  // Longitudes decide the order of a ring: with 7.10 then 7.20 the points are written last to
  // first, with 7.20 then 7.10 in document order. The point added at the end of a polygon is the
  // document's last one in both orders; a polyline gets none. A cone of 90 degrees without wind
  // opens to the south, 45 degrees to each side. Its longitude step (0.0101) exceeds its latitude
  // step (0.0063) because a degree of longitude is shorter at latitude 50. The cordoned area comes
  // before the danger areas: 80, then 10 and 20.
  const ReadCase cases[] = {
      {"text without font", Doc("<text lon=\"7.10\" lat=\"50.2\">Größe 3</text>"),
       F("Text", "[7.10,50.2]", ",\"text\":\"Gr&ouml;&szlig;e&nbsp;3\",\"font\":\"Arial\"")},
      {"text with all attributes",
       Doc("<text lon=\"7\" lat=\"50\" font=\"Tahoma\" fontsize=\"12\" fill=\"65535\" fontcolor=\"clRed\">a\"b</text>"),
       F("Text", "[7,50]",
         ",\"text\":\"a\xC2\xB4\xC2\xB4" "b\",\"font\":\"Tahoma\",\"fontsize\":\"12\",\"fill\":\"#ffff00\",\"fontcolor\":\"Red\"")},
      {"icon", Doc("<image lon=\"7\" lat=\"50\" typ=\"RESOURCE\" text=\"Wasser 1\"> hydrant </image>"),
       F("Image", "[7,50]", ",\"icon\":\"hydrant.png\",\"icontext\":\"Wasser&nbsp;1\"")},
      {"tactical symbol over two lines", Doc("<image lon=\"7\" lat=\"50\" typ=\"TZ\">VEKTZ_PHRa\r\nZXN0Lz4=\n</image>"),
       F("Image", "[7,50]", ",\"icon\":\"VEKTZ_PHRaZXN0Lz4=.svg\",\"icontext\":\"\"")},
      {"image of another typ", Doc("<image lon=\"7\" lat=\"50\" typ=\"X\">a</image>"), ""},
      {"unknown element", Doc("<stern lon=\"7\" lat=\"50\"/>"), ""},
      {"line, only the second with arrow",
       Doc("<linie draw=\"255\" penwidth=\" 4 \"><point lon=\"7\" lat=\"50\"/><point lon=\"7.1\" lat=\"50.1\"/></linie>"
           "<linie arrow=\"true\" penwidth=\"\"><point lon=\"8\" lat=\"51\"/></linie>"),
       F("LineString", "[[7,50],[7.1,50.1]]", ",\"arrow\":false,\"strokewidth\":4,\"stroke\":\"#ff0000\"") + "," +
           F("LineString", "[[8,51]]", ",\"arrow\":true,\"strokewidth\":2,\"stroke\":\"black\"")},
      {"circles: empty fill, then none",
       Doc("<kreis draw=\"clWindowText\" fill=\"\" penmode=\"pmmask\"><radius value=\"50\"/><point lon=\"7\" lat=\"50\"/></kreis>"
           "<kreis draw=\"abc\"><point lon=\"8\" lat=\"51\"/></kreis><kreis fill=\"255\"/>"),
       F("Circle", "[7,50]", ",\"strokewidth\":1,\"stroke\":\"black\",\"fill\":\"yellow\",\"radius\":\"50\"") + "," +
           F("Circle", "[8,51]", ",\"strokewidth\":1,\"stroke\":\"black\",\"fill\":\"\"") + "," +
           F("Circle", "[]", ",\"strokewidth\":1,\"stroke\":\"black\",\"fill\":\"#ff0000\"")},
      {"rectangle", Doc("<rechteck fill=\"255\"><a lon=\"7\" lat=\"50\"/><b lon=\"8\" lat=\"51\"/></rechteck>"),
       F("Polygon", "[[[7,50],[8,50],[8,51],[7,51],[7,50]]]",
         ",\"strokewidth\":1,\"stroke\":\"black\",\"fill\":\"#ff0000\"")},
      {"polygon, second longitude greater: reversed",
       Doc("<polygon><point lon=\"7.10\" lat=\"1\"/><point lon=\"7.20\" lat=\"2\"/><point lon=\"7.30\" lat=\"3\"/></polygon>"),
       F("Polygon", "[[[7.30,3],[7.20,2],[7.10,1],[7.30,3]]]",
         ",\"strokewidth\":1,\"stroke\":\"black\",\"fill\":\"white\"")},
      {"polygon, second longitude smaller: document order",
       Doc("<polygon fill=\"\"><point lon=\"7.20\" lat=\"1\"/><point lon=\"7.10\" lat=\"2\"/><point lon=\"7.00\" lat=\"3\"/></polygon>"),
       F("Polygon", "[[[7.20,1],[7.10,2],[7.00,3],[7.00,3]]]",
         ",\"strokewidth\":1,\"stroke\":\"black\",\"fill\":\"yellow\"")},
      {"polyline, no closing point",
       Doc("<polyline draw=\"65280\"><point lon=\"1\" lat=\"1\"/><point lon=\"2\" lat=\"2\"/></polyline>"),
       F("Polyline", "[[[2,2],[1,1]]]", ",\"strokewidth\":1,\"stroke\":\"#00ff00\"")},
      {"hazard area: cone and circle, no wind",
       Doc("<ausbreitungSIMPLE><point lon=\"7\" lat=\"50\"/>"
           "<absperrbereich quellradius=\"50\" keuleradius=\"1000\" keulewinkel=\"90\"/></ausbreitungSIMPLE>"),
       F("Polygon", "[[[7,50],[7.01012411427389,49.9937067496474],[6.98987588572611,49.9937067496474],[7,50]]]",
         ",\"strokewidth\":\"1\",\"stroke\":\"yellow\",\"fill\":\"yellow\",\"radius\":\"50\"") + "," +
           F("Circle", "[7,50]", ",\"strokewidth\":\"1\",\"stroke\":\"yellow\",\"fill\":\"yellow\",\"radius\":\"50\"")},
      {"hazard area: danger areas after cordoned area, no cone for -1",
       Doc("<ausbreitungSIMPLE penwidth=\"3\"><gefahrenbereich quellradius=\"10\" keuleradius=\"-1\" keulewinkel=\"40\"/>"
           "<point lon=\"7.5\" lat=\"50\"/><wind richtung=\"-1\"/><absperrbereich quellradius=\"80\"/>"
           "<gefahrenbereich quellradius=\"20\"/></ausbreitungSIMPLE>"),
       F("Circle", "[7.5,50]", ",\"strokewidth\":\"3\",\"stroke\":\"yellow\",\"fill\":\"yellow\",\"radius\":\"80\"") + "," +
           F("Circle", "[7.5,50]", ",\"strokewidth\":\"3\",\"stroke\":\"red\",\"fill\":\"red\",\"radius\":\"10\"") + "," +
           F("Circle", "[7.5,50]", ",\"strokewidth\":\"3\",\"stroke\":\"red\",\"fill\":\"red\",\"radius\":\"20\"")},
      {"empty root", "<vekmap/>", ""},
      {"another root name", "<karte><text lon=\"1\" lat=\"2\">x</text></karte>",
       F("Text", "[1,2]", ",\"text\":\"x\",\"font\":\"Arial\"")},
  };
  LogCapture log;
  for (const ReadCase& c : cases) {
    const std::string out = XML2JSON(c.document, "7");
    EXPECT_EQ(out, c.features) << c.what;
    EXPECT_TRUE(StrictJsonList(out)) << c.what;
  }
  EXPECT_EQ(log.Text().find("Fehler"), std::string::npos) << log.Text();
  // Placed after the log check, so the test leaves open whether an empty document is logged.
  EXPECT_EQ(XML2JSON("", "7"), "");
}

TEST(XML2JSON, WindTurnsTheCone) {
  // Wind from the west (270): the cone opens to the east, both edges east of
  // the source, one north and one south of it. Read and written under the
  // service's German locale where installed (decimal comma in printf/strtod).
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // If the locale is not installed, the call returns null and changes nothing, so the test still
  // runs. The old name is held in a string because a further call may overwrite the buffer it came
  // from.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  const std::string out = XML2JSON(Doc("<ausbreitungSIMPLE><point lon=\"7\" lat=\"50\"/><wind richtung=\"270\"/>"
                                       "<gefahrenbereich quellradius=\"5\" keuleradius=\"1000\" keulewinkel=\"90\"/>"
                                       "</ausbreitungSIMPLE>"),
                                   "1");
  // Restored before the numbers are read: std::stod follows the locale, and with a decimal comma
  // it would stop at the point and read 7.01 as 7.
  std::setlocale(LC_ALL, before.c_str());
  const std::optional<JsonValue> list = ParseJson("[" + out + "]");
  ASSERT_TRUE(list) << out;
  ASSERT_EQ(list->elements().size(), 2u) << out;
  // A polygon holds a list of rings, and the cone has one. Points 0 and 3 of the ring are the
  // source, points 1 and 2 the ends of the edges. list owns the values and must outlive this
  // reference.
  const JsonValue& ring = list->elements()[0].Member("geometry")->Member("coordinates")->elements()[0];
  ASSERT_EQ(ring.elements().size(), 4u);
  const auto num = [&](std::size_t i, std::size_t j) { return std::stod(ring.elements()[i].elements()[j].text()); };
  // Wind from 270 blows towards 90, due east, which is angle 0 when counted from east against the
  // clock. Half of keulewinkel 90 to each side gives 45 and -45, that is 315 degrees.
  EXPECT_GT(num(1, 0), 7.0);
  EXPECT_GT(num(2, 0), 7.0);
  EXPECT_GT(num(1, 1), 50.0);  // a1 = 45°
  EXPECT_LT(num(2, 1), 50.0);  // a2 = 315°
  EXPECT_NE(ring.elements()[1].elements()[0].text().find('.'), std::string::npos);  // "." as decimal point
}

struct FailCase {
  const char* what;
  std::string document;
  std::string features;  // completed before the failure
  std::string logTail;   // the log line ends with " " + the first element's name
};

// Reading stops at the first bad value. With text, image without typ, text, the result is the
// first text alone. What is kept is counted in features, not elements: a danger area without
// quellradius still leaves the cordoned circle of the same hazard area. The log line names the
// first element of the document, which need not be the bad one: a broken linie after a text is
// logged as text.
TEST(XML2JSON, FailureStopsTheDocumentAndKeepsWhatWasComplete) {
  const std::string text1 = "<text lon=\"1\" lat=\"2\">a</text>";
  const std::string f1 = F("Text", "[1,2]", ",\"text\":\"a\",\"font\":\"Arial\"");
  // Number texts are copied into the JSON unchanged, so the whole value must be a JSON number: 1]}
  // would close the list early, and 7,1 would become two values. Polygons and polylines need two
  // readable longitudes, because these decide the direction. A cone with a bad angle takes its
  // circle with it, since the cone is written first.
  const FailCase cases[] = {
      {"not XML", "<vekmap><text lon=\"1\"", "", " text"},
      {"not XML at all", "Lagekarte", "", " "},
      {"text without lat", Doc("<text lon=\"1\">a</text>" + text1), "", " text"},
      {"image without typ, then more", Doc(text1 + "<image lon=\"1\" lat=\"2\">x</image>" + text1), f1, " text"},
      {"decimal comma in a coordinate", Doc(text1 + "<linie><point lon=\"7,1\" lat=\"50\"/></linie>"), f1, " text"},
      {"coordinate that is no JSON number", Doc("<kreis><point lon=\"7\" lat=\"1]}\"/></kreis>"), "", " kreis"},
      {"point without lon", Doc("<linie><point lat=\"50\"/></linie>"), "", " linie"},
      {"line width that is no number", Doc("<linie penwidth=\"4}\"><point lon=\"1\" lat=\"2\"/></linie>"), "", " linie"},
      // Numbers by their grammar, but beyond any double: a reader of doubles
      // refuses them.
      {"line width beyond any double",
       Doc("<linie penwidth=\"" + std::string(300, '4') + "e4444\"><point lon=\"1\" lat=\"2\"/></linie>"), "", " linie"},
      {"coordinate beyond any double", Doc(text1 + "<text lon=\"1e999\" lat=\"2\">a</text>"), f1, " text"},
      {"rectangle with one corner", Doc("<rechteck><a lon=\"1\" lat=\"2\"/></rechteck>"), "", " rechteck"},
      {"polygon with one point", Doc("<polygon><point lon=\"1\" lat=\"2\"/></polygon>"), "", " polygon"},
      {"polyline longitude unreadable",
       Doc("<polyline><point lon=\"x\" lat=\"2\"/><point lon=\"1\" lat=\"2\"/></polyline>"), "", " polyline"},
      {"hazard area without source", Doc("<ausbreitungSIMPLE><absperrbereich quellradius=\"5\"/></ausbreitungSIMPLE>"), "",
       " ausbreitungSIMPLE"},
      {"hazard area with unreadable wind",
       Doc("<ausbreitungSIMPLE><point lon=\"7\" lat=\"50\"/><wind richtung=\"West\"/></ausbreitungSIMPLE>"), "",
       " ausbreitungSIMPLE"},
      {"danger area without quellradius after a cordoned area",
       Doc("<ausbreitungSIMPLE><point lon=\"7\" lat=\"50\"/><gefahrenbereich/><absperrbereich quellradius=\"5\"/>"
           "</ausbreitungSIMPLE>"),
       F("Circle", "[7,50]", ",\"strokewidth\":\"1\",\"stroke\":\"yellow\",\"fill\":\"yellow\",\"radius\":\"5\""),
       " ausbreitungSIMPLE"},
      {"cone angle not a whole number",
       Doc("<ausbreitungSIMPLE><point lon=\"7\" lat=\"50\"/>"
           "<absperrbereich quellradius=\"5\" keuleradius=\"100\" keulewinkel=\"22.5\"/></ausbreitungSIMPLE>"),
       "", " ausbreitungSIMPLE"},
  };
  LogCapture log;
  for (const FailCase& c : cases) {
    // Sets the start for SinceMark, so a line from an earlier case cannot satisfy this one.
    log.Mark();
    const std::string out = XML2JSON(c.document, "7");
    EXPECT_EQ(out, c.features) << c.what;
    EXPECT_TRUE(StrictJsonList(out)) << c.what;
    const std::string logged = log.SinceMark();
    const std::size_t at = logged.find("Fehler bei XML2JSON: ");
    // Fatal, because at is the start position for substr, which throws for npos.
    ASSERT_NE(at, std::string::npos) << c.what << ": " << logged;
    std::string line = logged.substr(at, logged.find('\n', at) - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // For text without any element the tail is a single space: the name after the message is
    // empty.
    EXPECT_TRUE(line.size() > c.logTail.size() && line.ends_with(c.logTail)) << c.what << ": " << line;
  }
}

TEST(XML2JSON, TextsThatAreNotUtf8BecomeReplacementCharacters) {
  // A stored label may hold an encoded lone surrogate (a character reference
  // or the bytes themselves) or a stray byte; the features stay UTF-8, and a
  // width that merely looks small and a tiny coordinate stay numbers.
  const std::string fffd = "\xEF\xBF\xBD";
  // An encoded surrogate: three bytes that start nothing valid, one U+FFFD each.
  const std::string surrogate = fffd + fffd + fffd;
  // The bytes ED B8 80 encode U+DE00, half of a pair and not valid in UTF-8; they come out as
  // three replacement characters, the stray FF as one. 1e-999 is written unchanged: it is too
  // small for a double and reads as 0, whereas 1e999 has no finite value and is refused in the
  // test above.
  const ReadCase cases[] = {
      {"surrogate reference in a label", Doc("<text lon=\"7\" lat=\"50\">Lage &#xDE00;</text>"),
       F("Text", "[7,50]", ",\"text\":\"Lage&nbsp;" + surrogate + "\",\"font\":\"Arial\"")},
      {"surrogate bytes in a label", Doc("<text lon=\"7\" lat=\"50\">a\xED\xB8\x80" "b</text>"),
       F("Text", "[7,50]", ",\"text\":\"a" + surrogate + "b\",\"font\":\"Arial\"")},
      {"stray byte in an attribute", Doc("<text lon=\"7\" lat=\"50\" font=\"Ar\xFFial\">x</text>"),
       F("Text", "[7,50]", ",\"text\":\"x\",\"font\":\"Ar" + fffd + "ial\"")},
      {"icon caption", Doc("<image lon=\"7\" lat=\"50\" typ=\"RESOURCE\" text=\"&#xD800;\">h</image>"),
       F("Image", "[7,50]", ",\"icon\":\"h.png\",\"icontext\":\"" + surrogate + "\"")},
      {"tiny coordinate", Doc("<text lon=\"1e-999\" lat=\"50\">x</text>"),
       F("Text", "[1e-999,50]", ",\"text\":\"x\",\"font\":\"Arial\"")},
  };
  LogCapture log;
  for (const ReadCase& c : cases) {
    const std::string out = XML2JSON(c.document, "7");
    EXPECT_EQ(out, c.features) << c.what;
    EXPECT_TRUE(StrictJsonList(out)) << c.what;
    EXPECT_TRUE(ParseJson("[" + out + "]")) << c.what;
  }
  EXPECT_EQ(log.Text().find("Fehler"), std::string::npos) << log.Text();
}

TEST(XML2JSON, HostileAttributesStillGiveStrictJson) {
  // Quotation marks, brackets, backslashes, markup and control characters in
  // every attribute of every kind, as another program may store them.
  const std::string hostile = "q&quot;b\\c&lt;/x&gt;{]}&#1;&#31;&#10;&#9;&apos;";
  // The $ marks where the text goes in. Many colours carry it behind cl, because such a name is
  // passed on without its prefix and so reaches the output. The last three templates put it where
  // a number is required, which stops the reading.
  const std::vector<std::string> templates = {
      "<text lon=\"1\" lat=\"2\" font=\"$\" fontsize=\"$\" fill=\"$\" fontcolor=\"$\" draw=\"$\">$</text>",
      "<text lon=\"1\" lat=\"2\" fill=\"cl$\" fontcolor=\"cl$\">&lt;script&gt;$</text>",
      "<image lon=\"1\" lat=\"2\" typ=\"RESOURCE\" text=\"$\">$</image>",
      "<image lon=\"1\" lat=\"2\" typ=\"TZ\" text=\"$\">$</image>",
      "<linie draw=\"cl$\" arrow=\"$\"><point lon=\"1\" lat=\"2\"/></linie>",
      "<kreis draw=\"cl$\" fill=\"cl$\"><radius value=\"$\"/><point lon=\"1\" lat=\"2\"/></kreis>",
      "<rechteck draw=\"cl$\" fill=\"cl$\"><a lon=\"1\" lat=\"2\"/><b lon=\"3\" lat=\"4\"/></rechteck>",
      "<polygon draw=\"cl$\" fill=\"cl$\"><point lon=\"1\" lat=\"2\"/><point lon=\"3\" lat=\"4\"/></polygon>",
      "<polyline draw=\"cl$\"><point lon=\"1\" lat=\"2\"/><point lon=\"3\" lat=\"4\"/></polyline>",
      "<ausbreitungSIMPLE penwidth=\"$\" draw=\"cl$\"><point lon=\"1\" lat=\"2\"/>"
      "<absperrbereich quellradius=\"$\"/></ausbreitungSIMPLE>",
      "<linie penwidth=\"$\"><point lon=\"1\" lat=\"2\"/></linie>",
      "<text lon=\"$\" lat=\"2\">a</text>",
      "<kreis><point lon=\"1\" lat=\"$\"/></kreis>",
  };
  LogCapture log;
  for (const std::string& t : templates) {
    std::string element;
    for (char c : t) element += c == '$' ? hostile : std::string(1, c);
    // The feature in front must survive even where the element is refused; the one behind is not
    // checked, because a refusal ends the reading before it.
    const std::string doc = Doc("<text lon=\"0\" lat=\"0\">vor</text>" + element + "<text lon=\"0\" lat=\"0\">nach</text>");
    // The id holds a quotation mark and a bracket too, so it has to be escaped like the other
    // values.
    const std::string out = XML2JSON(doc, "5\"]");
    EXPECT_TRUE(StrictJsonList(out)) << t;
    EXPECT_NE(out.find("vor"), std::string::npos) << t;  // what came before is never lost
  }
}

struct WriteCase {
  const char* what;
  std::string json;
  std::string document;
};

std::string Collection(const std::string& geometry, const std::string& properties) {
  return "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"geometry\":" + geometry +
         ",\"properties\":" + properties + "}]}";
}

// A Point says nothing about its shape; its properties choose it, radius before icon before text.
// The geometry Circle gives nothing, although XML2JSON writes it. Coordinates are longitude first
// in JSON and become named attributes. Colours and widths without a property are left out, not
// filled with defaults, and font, fontcolor and arrow are not carried over.
TEST(ConvertJSON, DocumentPerGeometry) {
  // The comparison is on the exact text, including \r as line end and the double spaces between
  // attributes. Numbers keep their spelling, such as 7.10 and 5.020e1, because they are copied and
  // not recomputed. A strokewidth of &nbsp; becomes an empty penwidth.
  const WriteCase cases[] = {
      {"circle", Collection("{\"type\":\"Point\",\"coordinates\":[7.1,50.2]}",
                            "{\"radius\":50,\"stroke\":\"#ff0000\",\"strokewidth\":3,\"fill\":\"yellow\"}"),
       "<vekmap>\r<kreis  draw=\"255\"  penwidth=\"3\"  penmode=\"pmmask\"  fill=\"65535\" ><radius value=\"50\"/>"
       "<point lat=\"50.2\" lon=\"7.1\" />\r</kreis>\r</vekmap>"},
      {"number texts kept", Collection("{\"type\":\"Point\",\"coordinates\":[7.10,5.020e1]}", "{\"radius\":\"12.50\"}"),
       "<vekmap>\r<kreis  penmode=\"pmmask\" ><radius value=\"12.50\"/><point lat=\"5.020e1\" lon=\"7.10\" />\r"
       "</kreis>\r</vekmap>"},
      {"polygon, first ring only",
       Collection("{\"type\":\"Polygon\",\"coordinates\":[[[7,50],[8,50],[8,51],[7,50]],[[0,0],[1,1]]]}",
                  "{\"stroke\":\"#00FF00\",\"strokewidth\":\"2\",\"fill\":\"#0000ff\",\"id\":\"9\"}"),
       "<vekmap>\r<polygon  draw=\"65280\"  penwidth=\"2\"  penmode=\"pmmask\"  fill=\"16711680\" >"
       "<point lat=\"50\" lon=\"7\" />\r<point lat=\"50\" lon=\"8\" />\r<point lat=\"51\" lon=\"8\" />\r"
       "<point lat=\"50\" lon=\"7\" />\r</polygon>\r</vekmap>"},
      {"icon", Collection("{\"type\":\"Point\",\"coordinates\":[7,50]}", "{\"icon\":\"hydrant\",\"icontext\":\"W & \\\"1\\\"\"}"),
       "<vekmap>\r<image lat=\"50\" lon=\"7\" typ=\"RESOURCE\"  text=\"W &amp; &quot;1&quot;\" >hydrant</image>\r</vekmap>"},
      {"label", Collection("{\"type\":\"Point\",\"coordinates\":[7,50]}",
                           "{\"text\":\"a < b & \\\"Größe\\\"\",\"font\":\"Arial\",\"fontcolor\":\"#ff0000\"}"),
       "<vekmap>\r<text lat=\"50\" lon=\"7\" >a &lt; b &amp; &quot;Größe&quot;</text>\r</vekmap>"},
      {"line, &nbsp; width, no arrow kept",
       Collection("{\"type\":\"LineString\",\"coordinates\":[[7,50],[8,51]]}",
                  "{\"stroke\":\"black\",\"strokewidth\":\"&nbsp;\",\"arrow\":true}"),
       "<vekmap>\r<linie  draw=\"0\"  penwidth=\"\" ><point lat=\"50\" lon=\"7\" />\r<point lat=\"51\" lon=\"8\" />\r"
       "</linie>\r</vekmap>"},
      {"circle wins over icon and text",
       Collection("{\"type\":\"Point\",\"coordinates\":[1,2]}", "{\"text\":\"t\",\"icon\":\"i\",\"radius\":5}"),
       "<vekmap>\r<kreis  penmode=\"pmmask\" ><radius value=\"5\"/><point lat=\"2\" lon=\"1\" />\r</kreis>\r</vekmap>"},
      {"Circle is not converted", Collection("{\"type\":\"Circle\",\"coordinates\":[1,2]}", "{\"radius\":5}"), ""},
      {"Point without radius, icon or text", Collection("{\"type\":\"Point\",\"coordinates\":[1,2]}", "{\"fill\":\"red\"}"),
       ""},
      {"empty input", "", ""},
  };
  LogCapture log;
  for (const WriteCase& c : cases) EXPECT_EQ(ConvertJSON(c.json), c.document) << c.what;
  // Circle, a bare Point and empty input give an empty string without an error line; the next test
  // expects the same empty result with one, so the log tells the two apart.
  EXPECT_EQ(log.Text().find("Fehler"), std::string::npos) << log.Text();
}

TEST(ConvertJSON, RefusesUnreadableFeaturesWithALogLine) {
  // Coordinates must be exactly two JSON numbers. As strings they could carry a quotation mark
  // into the lat or lon attribute, as one case tries; a third value is refused, not dropped. One
  // bad point in a line leaves an empty result, not a shortened line.
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "{\"features\":["},
      {"no features", "{\"type\":\"FeatureCollection\"}"},
      {"empty features", "{\"features\":[]}"},
      {"no geometry", "{\"features\":[{\"properties\":{}}]}"},
      {"no properties", "{\"features\":[{\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}]}"},
      {"no geometry type", Collection("{\"coordinates\":[1,2]}", "{\"radius\":1}")},
      {"coordinates as strings", Collection("{\"type\":\"Point\",\"coordinates\":[\"7\",\"50\\\" x=\\\"\"]}", "{\"text\":\"a\"}")},
      {"single coordinate", Collection("{\"type\":\"Point\",\"coordinates\":[7]}", "{\"text\":\"a\"}")},
      {"three coordinates", Collection("{\"type\":\"Point\",\"coordinates\":[7,50,3]}", "{\"radius\":1}")},
      {"bad point in a line", Collection("{\"type\":\"LineString\",\"coordinates\":[[7,50],[8]]}", "{}")},
      {"polygon without ring", Collection("{\"type\":\"Polygon\",\"coordinates\":[]}", "{}")},
      {"no coordinates", Collection("{\"type\":\"LineString\"}", "{}")},
  };
  LogCapture log;
  for (const auto& [what, json] : cases) {
    log.Mark();
    EXPECT_EQ(ConvertJSON(json), "") << what;
    EXPECT_NE(log.SinceMark().find("Fehler bei ConvertJSON: "), std::string::npos) << what;
  }
}

// Runs a browser feature through the stored document and back, and so pins down what changes on
// the way: absent values come back as defaults, the number 50 as radius returns as a string, and
// hydrant returns as hydrant.png.
TEST(MapFormats, RoundTripFeatureDocumentFeature) {
  struct Case {
    const char* what;
    std::string json;
    std::string features;
  };
  // The polygon ring arrives with its closing point. Its second longitude 7.1 is greater than 7,
  // so the four points are reversed, and the document's last point 7,50 is added once more: five
  // in all. The colour #fff is stored as 4095 and returns as #ff0f00. The empty penwidth left by
  // &nbsp; is read as the default 2.
  const Case cases[] = {
      {"polygon: closing point twice after reversal",
       Collection("{\"type\":\"Polygon\",\"coordinates\":[[[7,50],[7.1,50],[7.1,50.1],[7,50]]]}",
                  "{\"stroke\":\"#ff0000\",\"strokewidth\":3,\"fill\":\"#00ff00\"}"),
       F("Polygon", "[[[7,50],[7.1,50.1],[7.1,50],[7,50],[7,50]]]",
         ",\"strokewidth\":3,\"stroke\":\"#ff0000\",\"fill\":\"#00ff00\"")},
      {"circle", Collection("{\"type\":\"Point\",\"coordinates\":[7.10,50.2]}",
                            "{\"radius\":50,\"stroke\":\"red\",\"fill\":\"#fff\"}"),
       F("Circle", "[7.10,50.2]", ",\"strokewidth\":1,\"stroke\":\"#ff0000\",\"fill\":\"#ff0f00\",\"radius\":\"50\"")},
      {"label with markup, ampersand and quotes",
       Collection("{\"type\":\"Point\",\"coordinates\":[7,50]}", "{\"text\":\"a<b> & \\\"c\\\\d\\\"\"}"),
       F("Text", "[7,50]",
         ",\"text\":\"a&lt;b&gt;&nbsp;&&nbsp;\xC2\xB4\xC2\xB4" "c\\\\d\xC2\xB4\xC2\xB4\",\"font\":\"Arial\"")},
      {"icon with caption over two lines",
       Collection("{\"type\":\"Point\",\"coordinates\":[7,50]}", "{\"icon\":\"hydrant\",\"icontext\":\"Zeile 1\\nZeile 2\"}"),
       F("Image", "[7,50]", ",\"icon\":\"hydrant.png\",\"icontext\":\"Zeile&nbsp;1\\nZeile&nbsp;2\"")},
      {"line with the &nbsp; width",
       Collection("{\"type\":\"LineString\",\"coordinates\":[[7,50],[8,51]]}", "{\"strokewidth\":\"&nbsp;\"}"),
       F("LineString", "[[7,50],[8,51]]", ",\"arrow\":false,\"strokewidth\":2,\"stroke\":\"black\"")},
  };
  for (const Case& c : cases) {
    const std::string document = ConvertJSON(c.json);
    // An empty document would turn into empty features, and the comparison below would then point
    // at the wrong conversion.
    ASSERT_FALSE(document.empty()) << c.what;
    const std::string out = XML2JSON(document, "7");
    EXPECT_EQ(out, c.features) << c.what << "\n" << document;
    EXPECT_TRUE(StrictJsonList(out)) << c.what;
  }
}

}  // namespace
}  // namespace vek
