// Scaling of operation photos: the sizes by the single-precision factor,
// the uploaded bytes kept below the limit, a picture of exactly the limit
// encoded anew, the new picture in RGB without EXIF, and the refusals; the
// check of photos stored as sent; the kept previews and their bounds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "operations/einsatzfoto.h"
#include "platform/jpegimage.h"
#include "support/jpegfixture.h"

namespace {

using vektest::JpegColor;
using vektest::MakeJpeg;

TEST(ScaleJPEG, SizesByTheSinglePrecisionFactor) {
  struct Case {
    int width, height, outW, outH;
    bool kept;
  };
  const std::vector<Case> cases = {
      {4000, 3000, 2000, 1500, false},
      {1500, 3000, 1000, 2000, false},
      {1999, 1000, 1999, 1000, true},
      {1000, 1999, 1000, 1999, true},
      {2010, 1000, 1999, 995, false},  // 2000 / 2010 rounded down in single precision
      {2000, 1000, 2000, 1000, false},  // the limit itself is encoded anew
      {1000, 2000, 1000, 2000, false},
  };
  const vektest::GpsFixture gps{48.5, 'N', 11.5, 'E'};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string jpg = MakeJpeg({.width = c.width, .height = c.height, .quality = 95, .gps = gps});
    const std::string out = vek::ScaleJPEG(jpg);
    const auto header = vektest::ReadJpegHeader(out);
    EXPECT_EQ(header.width, c.outW);
    EXPECT_EQ(header.height, c.outH);
    EXPECT_EQ(out == jpg, c.kept);
    if (c.kept) continue;
    EXPECT_FALSE(header.exif);
    EXPECT_EQ(header.components, 3);
    // Quality 85 gives a smaller file than the 95 of the upload.
    EXPECT_LT(out.size(), jpg.size() * c.outW / c.width);
    // The two halves are where they were.
    const auto back = vek::jpeg::DecodeScaled(out, c.outW, c.outH);
    const std::uint8_t* left = back.pixels.data() + (std::size_t(c.outH / 2) * c.outW + c.outW / 4) * 3;
    const std::uint8_t* right = back.pixels.data() + (std::size_t(c.outH / 2) * c.outW + c.outW * 3 / 4) * 3;
    EXPECT_GT(int(left[0]), 150);
    EXPECT_GT(int(right[2]), 150);
  }
}

TEST(ScaleJPEG, FactorRuleAtItsEdges) {
  struct Case {
    int width, height, outW, outH;
  };
  const std::vector<Case> cases = {{4032, 3024, 1999, 1499}, {2010, 2010, 1999, 1999}, {3000, 2001, 2000, 1334},
                                   {6000, 4000, 2000, 1333}, {2000, 2000, 2000, 2000}, {40000, 10, 2000, 0}};
  for (const Case& c : cases) {
    const auto s = vek::ScaledFotoSize(c.width, c.height, vek::kFotoMaxSide);
    ASSERT_TRUE(s) << c.width << "x" << c.height;
    EXPECT_EQ(s->width, c.outW) << c.width << "x" << c.height;
    EXPECT_EQ(s->height, c.outH) << c.width << "x" << c.height;
  }
  EXPECT_FALSE(vek::ScaledFotoSize(1999, 1999, vek::kFotoMaxSide));
  // A strip that would lose its short side keeps one pixel.
  const std::string strip = vek::ScaleJPEG(MakeJpeg({.width = 4000, .height = 1}));
  EXPECT_EQ(vektest::ReadJpegHeader(strip).width, 2000);
  EXPECT_EQ(vektest::ReadJpegHeader(strip).height, 1);
}

TEST(ScaleJPEG, GreyAndCmykAreStoredAsRgb) {
  for (JpegColor color : {JpegColor::Grey, JpegColor::Cmyk}) {
    const std::string out = vek::ScaleJPEG(MakeJpeg({.width = 4000, .height = 2000, .color = color}));
    const auto header = vektest::ReadJpegHeader(out);
    EXPECT_EQ(header.width, 2000);
    EXPECT_EQ(header.height, 1000);
    EXPECT_EQ(header.components, 3);
  }
  // Below the limit they stay as uploaded.
  const std::string small = MakeJpeg({.width = 100, .height = 50, .color = JpegColor::Cmyk});
  EXPECT_EQ(vek::ScaleJPEG(small), small);
}

TEST(ScaleJPEG, NoJpegAndPixelBombRaise) {
  const std::string small = MakeJpeg({.width = 64, .height = 48});
  const std::vector<std::string> refused = {
      "GIF89a....", vektest::ForgeJpegSize(small, 20000, 20000), small.substr(0, 30)};
  for (const std::string& bytes : refused) EXPECT_THROW(vek::ScaleJPEG(bytes), vek::jpeg::JpegError);
}

TEST(ScaleJPEG, AtMostTwoDecodesRunAtOnce) {
  // Eight uploads at once: the others wait their turn, every one is scaled.
  const std::string jpg = MakeJpeg({.width = 3000, .height = 2000});
  vek::PeakFotoDecodes(true);
  std::vector<std::string> out(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < out.size(); ++i) threads.emplace_back([&, i] { out[i] = vek::ScaleJPEG(jpg); });
  for (auto& t : threads) t.join();
  for (const std::string& o : out) {
    const vek::jpeg::JpegSize size = vek::jpeg::ReadSize(o);
    EXPECT_EQ(size.width, 2000);
    EXPECT_EQ(size.height, 1333);
  }
  EXPECT_LE(vek::PeakFotoDecodes(), vek::kFotoDecodes);
  EXPECT_GE(vek::PeakFotoDecodes(), 1);
}

TEST(CheckFotoJPEG, TakesWhatDecodesAndRefusesTheRest) {
  const std::string small = MakeJpeg({.width = 64, .height = 48});
  const long long before = vek::FotoDecodesMade();
  EXPECT_NO_THROW(vek::CheckFotoJPEG(small));
  EXPECT_EQ(vek::FotoDecodesMade() - before, 1);
  for (const std::string& bad : {std::string("kein Bild"), vektest::ForgeJpegSize(small, 20000, 20000)})
    EXPECT_THROW(vek::CheckFotoJPEG(bad), vek::jpeg::JpegError);
}

// Loads of one key's picture through FotoPreview.
class PreviewLoads {
 public:
  explicit PreviewLoads(std::string picture) : picture_(std::move(picture)) {}
  std::string Serve(const std::string& key) {
    return *vek::FotoPreview(key, [&] {
      ++loads_[key];
      return picture_;
    });
  }
  int Loads(const std::string& key) { return loads_[key]; }

 private:
  std::string picture_;
  std::map<std::string, int> loads_;
};

TEST(FotoPreview, KeptBoundedInNumberLeastRecentlyServedFirst) {
  // Below the preview size: the picture is its own preview, nothing decoded.
  PreviewLoads p(MakeJpeg({.width = 16, .height = 16}));
  p.Serve("number|old");
  p.Serve("number|recent");
  for (std::size_t i = 0; i < vek::kFotoPreviewsKept; ++i) {
    p.Serve("number|" + std::to_string(i));
    if (i % 256 == 0) p.Serve("number|recent");
  }
  p.Serve("number|old");
  p.Serve("number|recent");
  EXPECT_EQ(p.Loads("number|old"), 2);
  EXPECT_EQ(p.Loads("number|recent"), 1);
}

TEST(FotoPreview, KeptBoundedInBytes) {
  const std::string small = MakeJpeg({.width = 16, .height = 16});
  // Bytes after the picture's end: the same preview size, more bytes.
  PreviewLoads p(small + std::string(vek::kFotoPreviewLargestKept - small.size(), 'x'));
  p.Serve("bytes|first");
  std::string last;
  for (std::size_t i = 0; i * vek::kFotoPreviewLargestKept <= vek::kFotoPreviewBytesKept; ++i)
    p.Serve(last = "bytes|" + std::to_string(i));
  p.Serve(last);
  p.Serve("bytes|first");
  EXPECT_EQ(p.Loads("bytes|first"), 2);
  EXPECT_EQ(p.Loads(last), 1);
  // One larger than that is served but never kept.
  PreviewLoads large(small + std::string(vek::kFotoPreviewLargestKept, 'x'));
  large.Serve("bytes|large");
  large.Serve("bytes|large");
  EXPECT_EQ(large.Loads("bytes|large"), 2);
}

TEST(FotoPreview, MadeOnceAndNothingKeptOfAFailure) {
  PreviewLoads p(MakeJpeg({.width = 800, .height = 600}));
  const long long before = vek::FotoDecodesMade();
  const std::string first = p.Serve("once|photo");
  EXPECT_EQ(p.Serve("once|photo"), first);
  EXPECT_EQ(vek::FotoDecodesMade() - before, 1);
  EXPECT_EQ(vektest::ReadJpegHeader(first).width, vek::kFotoPreviewSide);
  PreviewLoads broken("kein Bild");
  for (int i = 0; i < 2; ++i) EXPECT_THROW(broken.Serve("once|broken"), vek::jpeg::JpegError);
  EXPECT_EQ(broken.Loads("once|broken"), 2);
}

TEST(FotoPreview, RequestsAtOnceWaitForOneDecode) {
  PreviewLoads p(MakeJpeg({.width = 1600, .height = 1200}));
  const long long before = vek::FotoDecodesMade();
  std::vector<std::string> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = p.Serve("together|photo"); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(vek::FotoDecodesMade() - before, 1);
  EXPECT_EQ(p.Loads("together|photo"), 1);
  for (const std::string& g : got) EXPECT_EQ(g, got[0]);
}

}  // namespace
