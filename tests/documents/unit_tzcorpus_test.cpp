// Whole documents: every base shape with every overlay and every icon is
// well-formed XML (checked by xmllint), and every icon stays inside the
// frames it is drawn for.
#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <string>
#include <vector>

#include "documents/tz_canvas.h"
#include "documents/tz_delivery.h"
#include "documents/tz_description.h"
#include "documents/tz_reference.h"
#include "documents/tz_render.h"
#include "platform/text.h"
#include "tz_test_support.h"

namespace {

// Puts generated descriptions through two checks: their SVG text goes to files that a single
// xmllint run parses, and their PNG pictures are compared pixel by pixel with the picture of the
// bare frame. Both checks have a counter-test, a document xmllint must refuse and an icon known to
// leave its frame, which shows that the check can fail at all. The keyword lists come from the
// library, so a new keyword enters the loops by itself, while the fixed counts in the last test
// have to be changed by hand. This constant prepares the environment during static initialisation,
// before a test draws anything.
const bool kEnvironment = tztest::PrepareEnvironment();

// With 21 base shapes and "cleared" there are 22 types. A type gives 23 damage descriptions, 46
// icon descriptions, one with texts and one with an own element, so 22 × 71 = 1562, and the
// einheitstyp keywords come on top.
std::vector<std::string> Corpus() {
  std::vector<std::string> types;
  for (auto t : vek::tz::BaseShapeTypes()) types.emplace_back(t);
  types.emplace_back("cleared");
  std::vector<std::string> descriptions;
  for (const auto& type : types) {
    for (auto s : vek::tz::SchadenKeywords()) {
      descriptions.push_back("<" + type + " schaden=\"" + std::string(s) + "\" bgcolor=\"#ff0000\" fgcolor=\"blue\"/>");
    }
    for (auto i : vek::tz::IconKeywords()) {
      descriptions.push_back("<" + type + " iconbig=\"" + std::string(i) + "\" fztyp=\"land\"/>");
    }
    // One description carries the whole set of text kinds at once. The value reads as A&B <"> once
    // its entities are resolved, so a kind whose text were written out without escaping would make
    // xmllint fail.
    std::string texts = "<" + type;
    for (auto k : vek::tz::TextKinds()) texts += " " + std::string(k) + "=\"A&amp;B &lt;&quot;&gt; Äöü ß\"";
    descriptions.push_back(texts + " einheitstyp=\"zug\"/>");
    // These descriptions end in a start tag that is not closed. The reader accepts that form, and
    // the SVG made from it must still be well-formed.
    for (auto e : vek::tz::EinheitstypKeywords()) {
      descriptions.push_back("<" + type + " einheitstyp=\"" + std::string(e) + "\" fztyp=\"kette\">");
    }
    // The own element uses single quotes because it sits inside a double-quoted attribute. The two
    // offsets cover a positive and a negative value.
    descriptions.push_back("<" + type + " ownsvg=\"circle cx='5' cy='5' r='4'\" add_offset_top=\"10\" "
                           "iconbig=\"rettung\" add_offset_bottom=\"-5\" text=\"x\"/>");
  }
  return descriptions;
}

TEST(TzCorpus, EveryDocumentIsWellFormed) {
  vektest::TempDir dir;
  std::vector<std::string> files;
  // The counter runs on through both loops, so no two files share a number.
  int n = 0;
  for (const auto& d : Corpus()) {
    vek::TVekTaktZeichen sign(d, 100);
    // As declared: ISO-8859-1.
    files.push_back(dir.Write("s" + std::to_string(n++) + ".svg", vek::text::Utf8ToLatin1(sign.getSVGText())).string());
  }
  // The delivered form with the German letters as references.
  for (const char* d : {"<gebäude text=\"Übung Größe\"/>", "<einheit text_huge=\"ÄÖÜäöüß é\"/>"}) {
    // The body is already in the delivered encoding and is written as it is, unlike the text
    // above. A failed delivery gives an empty body, hence the check before the file is written.
    const vek::TzAnswer answer = vek::GetTZAnswer("/" + vek::tz::MakeUrlReference(d));
    ASSERT_FALSE(answer.body.empty()) << d;
    files.push_back(dir.Write("d" + std::to_string(n++) + ".svg", answer.body).string());
  }
  // Guards against a keyword list that came back short: the loops would then run less often and
  // still pass. The 1562 descriptions counted without einheitstyp already exceed the bound.
  ASSERT_GT(files.size(), 1500u);
  // The option keeps xmllint from printing the parsed documents, so the expected output is empty.
  // The files go into one call, which saves a process start per document.
  std::vector<std::string> args = {"--noout"};
  args.insert(args.end(), files.begin(), files.end());
  const tztest::ChildResult r = tztest::RunChild("xmllint", args);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "");
}

TEST(TzCorpus, XmllintCatchesABrokenDocument) {
  // The check above would see a fault: a document xmllint refuses.
  vektest::TempDir dir;
  // An ampersand followed by a blank starts no valid reference, so the text is not well-formed
  // XML.
  const auto file = dir.Write("bad.svg", "<svg><text>a & b</text></svg>");
  const tztest::ChildResult r = tztest::RunChild("xmllint", {"--noout", file.string()});
  EXPECT_NE(r.exitCode, 0);
}

// Pixels the icon paints where its frame alone leaves the canvas empty.
int PixelsOutsideFrame(const std::string& frame, const std::string& icon) {
  // The frame text is put right behind "<", so it may bring attributes of its own, and the icon is
  // added to the same tag. Frame and icon picture thus differ in nothing but the icon.
  vek::TVEKTZGen gen;
  const QImage alone = tztest::DecodePng(gen.GetPNGfromString("<" + frame + "/>", 100).data);
  const QImage with =
      tztest::DecodePng(gen.GetPNGfromString("<" + frame + " iconbig=\"" + icon + "\"/>", 100).data);
  if (alone.size() != with.size() || alone.isNull()) return -1;
  int outside = 0;
  for (int y = 0; y < with.height(); ++y) {
    for (int x = 0; x < with.width(); ++x) {
      // The gap between the two limits leaves smoothed edges out: a frame pixel with alpha 60 does
      // not count even if the icon fills it completely.
      if (qAlpha(with.pixel(x, y)) > 128 && qAlpha(alone.pixel(x, y)) < 32) ++outside;
    }
  }
  return outside;
}

TEST(TzCorpus, IconsStayInsideTheirFrames) {
  // A key is the beginning of a tag and not just a type. The vehicle needs its fztyp here because
  // that mark adds to the height and so changes the scale of the picture.
  const std::map<std::string, std::vector<std::string>> frames = {
      {"einheit",
       {"fuehrung", "brandbekaempfung", "bergrettung", "krad", "tesi", "iuk", "rettunghoehe", "rettung", "rettungna",
        "betreuung", "th", "th-tlf", "krankenhaus", "unterkunft", "unterkunft_small", "sammelstelle", "verpflegung",
        "verpflegung_alleinstehend", "tauchen", "heben", "bergen", "raeumen", "suchhunde", "entschaerfen",
        "entschaerfen_small", "sprengen", "transport", "gabc", "messen", "dekon", "schlauchwagen", "leiter_korb",
        "gabc-fzg", "messen-fzg", "ablage", "sammelplatz", "bereitstellung"}},
      {"fahrzeug fztyp=\"land\"",
       {"brandbekaempfung", "schlauchwagen", "th", "th-tlf", "leiter_korb", "messen-fzg", "gabc-fzg", "fzg_rettung",
        "fzg_rettungna", "entschaerfen", "tauchen", "suchhunde", "iuk", "tesi", "verpflegung", "unterkunft",
        "bergrettung", "transport", "sprengen", "heben", "bergen", "raeumen", "krad"}},
      {"kreis",
       {"verpflegung_stelle", "tesi", "iuk", "unterkunft", "unterkunft_small", "bereitstellung", "stelle_oben",
        "stelle_unten", "betreuungkreis", "ablage", "sammelplatz", "transport", "entschaerfen_small", "verpflegung_alleinstehend"}},
      {"stelledach",
       {"verpflegung_stelle", "tesi", "iuk", "unterkunft_small", "bereitstellung", "stelledach_oben",
        "stelledach_unten", "sammelplatz"}},
      {"gebäude",
       {"brandbekaempfung", "gabc", "dekon", "tesi", "verpflegung_alleinstehend", "unterkunft", "betreuung", "rettung",
        "rettungna", "krankenhaus", "bergrettung", "th"}},
      {"gefahr", {"brand", "entschaerfen_small"}},
  };
  int checked = 0;
  for (const auto& [frame, icons] : frames) {
    for (const auto& icon : icons) {
      // The care roof in a circle has its feet 0.89 of the width apart at
      // three quarters of the height, which lies just on the ring's rim.
      const int allowed = (icon == "betreuungkreis") ? 12 : 3;
      EXPECT_LE(PixelsOutsideFrame(frame, icon), allowed) << icon << " in " << frame;
      ++checked;
    }
  }
  // The table holds 37 + 23 + 14 + 8 + 12 + 2 = 96 pairs, so at most five can be taken out before
  // this fails.
  EXPECT_GT(checked, 90);
  // The measure sees an icon that leaves its frame: the unit-frame rescue
  // cross crosses the sagging top of the vehicle frame.
  EXPECT_GT(PixelsOutsideFrame("fahrzeug", "rettung"), 20);
}

TEST(TzCorpus, EveryKeywordDraws) {
  // Only the length of the SVG is compared: the overlay has to add something. Where it is drawn
  // does not matter here; that is the matter of the frame test.
  for (auto icon : vek::tz::IconKeywords()) {
    vek::TVekTaktZeichen plain("<einheit/>", 100);
    vek::TVekTaktZeichen with("<einheit iconbig=\"" + std::string(icon) + "\"/>", 100);
    EXPECT_GT(with.getSVG().size(), plain.getSVG().size()) << icon;
  }
  for (auto s : vek::tz::SchadenKeywords()) {
    vek::TVekTaktZeichen plain("<einheit/>", 100);
    vek::TVekTaktZeichen with("<einheit schaden=\"" + std::string(s) + "\"/>", 100);
    EXPECT_GT(with.getSVG().size(), plain.getSVG().size()) << s;
  }
  // The loops accept whatever the lists hold, even nothing, so the counts are what notices a lost
  // keyword.
  EXPECT_EQ(vek::tz::IconKeywords().size(), 46u);
  EXPECT_EQ(vek::tz::SchadenKeywords().size(), 23u);
  EXPECT_EQ(vek::tz::BaseShapeTypes().size(), 21u);
  EXPECT_EQ(vek::tz::TextKinds().size(), 16u);
}

}  // namespace
