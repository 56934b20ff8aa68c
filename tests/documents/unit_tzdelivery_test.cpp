// Delivery of symbol SVG files: the path forms, the answer's bytes and
// headers, the German letters and the failure road with its log line.
#include <gtest/gtest.h>

#include <string>

#include "core/logfile.h"
#include "documents/tz_delivery.h"
#include "documents/tz_description.h"
#include "documents/tz_reference.h"
#include "platform/http_response.h"
#include "platform/text.h"
#include "support/logcapture.h"

namespace {

// The unit sign of the plain-unit document with one text line added.
const std::string kUnitWithText =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
    "<!-- Version 1.1 // 01.07.2022 -->\r\n"
    "<!-- Erstellt mit VEK (TZ-Generator) -->\r\n"
    "<svg width=\"170\" height=\"100\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">\r\n"
    "<line x1=\"0\" y1=\"0\" x2=\"170\" y2=\"100\" stroke=\"none\" stroke-width=\"1\" id=\"polyfill\"/>\r\n"
    "<rect x=\"3\" y=\"3\" width=\"164\" height=\"94\" stroke=\"#000001\" fill=\"white\" stroke-width=\"7\" "
    "id=\"rechteck\"/>\r\n"
    " <text text-anchor=\"middle\" x=\"85\" y=\"70\" font-family=\"Arial\" font-size=\"55\" font-weight=\"normal\" "
    "fill=\"#000001\">1/42</text>\r\n"
    "</svg>\r\n";

// A log file of its own for the failure road.
class TzDeliveryTest : public ::testing::Test {
 protected:
  // Counts occurrences in the raw bytes of the log, so two on one line count twice. The whole log
  // is read anew on each call, which makes the result a running total for the test and not the
  // number since the last call.
  int LogLinesWith(const std::string& text) const {
    const std::string log = log_.Bytes();
    int n = 0;
    for (std::size_t pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) ++n;
    return n;
  }
  // GoogleTest builds a new fixture object for each test, so a count starts without the lines of
  // the test before.
  vektest::LogCapture log_{7};
};

TEST_F(TzDeliveryTest, PathFormsGiveTheSameBytes) {
  const std::string b64 = vek::tz::DescriptionToBase64("<einheit text=\"1/42\"/>");
  // GetTZ gives UTF-8 and GetTZAnswer the Latin-1 bytes. Both can be compared with the same
  // constant because this document is pure ASCII.
  EXPECT_EQ(vek::GetTZ("/vektz_" + b64 + ".svg"), kUnitWithText);
  const vek::TzAnswer first = vek::GetTZAnswer("/vektz_" + b64 + ".svg");
  EXPECT_EQ(first.body, kUnitWithText);
  // Only the case of the prefix and of the extension varies, and the last path has no extension.
  // The Base64 part stays as it is, since its letters are case-sensitive.
  for (const std::string& path : {"/VEKTZ_" + b64 + ".svg", "/vektz_" + b64 + ".SVG", "/VEKTZ_" + b64 + ".SVG",
                                  "/VeKtZ_" + b64 + ".sVg", "/VEKTZ_" + b64}) {
    const vek::TzAnswer a = vek::GetTZAnswer(path);
    EXPECT_EQ(a.body, first.body) << path;
    EXPECT_EQ(a.status, 200);
  }
  EXPECT_EQ(LogLinesWith("Fehler bei GetTZ"), 0);
}

TEST_F(TzDeliveryTest, ContentTypeCharsetAndPolicy) {
  const vek::TzAnswer a = vek::GetTZAnswer("/" + vek::tz::MakeUrlReference("<kreis/>"));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.contentType, "image/svg+xml");
  EXPECT_EQ(a.charset, "ISO-8859-1");
  ASSERT_EQ(a.headers.size(), 1u);
  EXPECT_EQ(a.headers[0].first, "Content-Security-Policy");
  EXPECT_EQ(a.headers[0].second, "default-src 'none'; style-src 'unsafe-inline'");

  vek::http::HttpResponse response;
  // The same symbol through SendTZ: the charset moves into the content type header, and the body
  // on the wire must equal the answer's bytes, so nothing may encode it a second time.
  vek::SendTZ("/" + vek::tz::MakeUrlReference("<kreis/>"), response);
  EXPECT_EQ(response.status(), 200);
  EXPECT_EQ(response.ContentTypeHeader(), "image/svg+xml; charset=ISO-8859-1");
  EXPECT_EQ(response.header("Content-Security-Policy"), "default-src 'none'; style-src 'unsafe-inline'");
  EXPECT_EQ(response.WireBody(), a.body);
}

// The literal below is split after \xDC because the b and e that follow are hex digits and would
// be read as part of the escape.
TEST_F(TzDeliveryTest, GermanLettersAsReferencesAndLatin1Bytes) {
  // "gebäude" arrives as the byte E4 and is drawn as the building frame.
  const std::string path = "/vektz_" + vek::tz::EncodeBase64("<geb\xE4ude text=\"\xDC" "ber \xC4\xE4\xF6\xD6\xFC\xDF \xE9\"/>") + ".svg";
  const std::string svg = vek::GetTZ(path);
  EXPECT_NE(svg.find("id=\"gebaeude\""), std::string::npos);
  // Compared as exact text, so the mixed case of the hex digits (00f6 beside 00FC) is part of what
  // is pinned. The é is not among the replaced letters and stays a plain character.
  EXPECT_NE(svg.find(">&#x00DC;ber &#x00C4;&#x00E4;&#x00f6;&#x00D6;&#x00FC;&#x00DF; é</text>"), std::string::npos);
  // Other letters travel as the one byte the declared encoding gives them.
  const vek::TzAnswer a = vek::GetTZAnswer(path);
  EXPECT_NE(a.body.find(" \xE9</text>"), std::string::npos);
  // Ties the two functions together: the answer's body is the text of GetTZ with one byte per
  // character.
  EXPECT_EQ(vek::text::Latin1ToUtf8(a.body), svg);
}

TEST_F(TzDeliveryTest, FailuresGiveAnEmptyAnswerAndOneLogLine) {
  const std::string paths[] = {
      "/vektz_@@@.svg",                                                 // not Base64
      "/vektz_" + vek::tz::EncodeBase64("kein xml") + ".svg",           // no element
      "/vektz_" + vek::tz::EncodeBase64("<kreis width=\"x\"/>") + ".svg",      // conversion error
      "/vektz_" + vek::tz::EncodeBase64("<kreis add_offset_top=\"1,5\"/>") + ".svg",
  };
  // Counts up with the paths, since the log is not emptied in between: after the third path
  // exactly three lines must be there. This shows that a failure logs once, neither twice nor not
  // at all.
  int expected = 0;
  for (const auto& p : paths) {
    const vek::TzAnswer a = vek::GetTZAnswer(p);
    EXPECT_EQ(a.body, "") << p;
    // A failure is not visible in the status; the empty body is the only sign a client gets.
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(LogLinesWith("Fehler bei GetTZ: "), ++expected) << p;
  }
  EXPECT_EQ(LogLinesWith("Fehler bei GetTZ: 'x' ist kein gültiger Integerwert"), 0);  // the log is ANSI
  // The ü is one byte in the log but two in this source, so the text has to be converted before
  // the search. The x is the width of the third path, hence one hit.
  EXPECT_EQ(LogLinesWith(vek::text::Utf8ToCp1252("Fehler bei GetTZ: 'x' ist kein gültiger Integerwert")), 1);
}

TEST_F(TzDeliveryTest, OwnElementOnlyWhenPlain) {
  // The element is written anew and not copied: the single quotes come out as double ones and a
  // blank stands before the closing slash.
  const std::string good = vek::GetTZ("/" + vek::tz::MakeUrlReference("<einheit ownsvg=\"circle r='5'\"/>"));
  EXPECT_NE(good.find("\r\n<circle r=\"5\" />\r\n"), std::string::npos);
  const std::string bad =
      vek::GetTZ("/" + vek::tz::MakeUrlReference("<einheit ownsvg=\"script>alert(1)</script\"/>"));
  EXPECT_EQ(bad.find("script"), std::string::npos);
  // A refused element does not fail the symbol. The result is byte for byte the sign without the
  // attribute.
  EXPECT_EQ(bad, vek::GetTZ("/" + vek::tz::MakeUrlReference("<einheit/>")));
}

}  // namespace
