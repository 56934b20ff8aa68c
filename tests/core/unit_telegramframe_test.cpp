// Telegram frames: building, splitting into fields and putting frames
// together from a stream however it is cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/telegramframe.h"
#include "core/textcrypt.h"

namespace {

using vek::telegram::FrameReader;

// Follows a telegram through a stream: MakeFrame encrypts a text and sets it between STX and ETX,
// FrameReader gathers bytes over several Feed calls and returns the pieces they complete, and
// SplitFields cuts a text at "|". Frames are built and read with the same kKey, so the tests can
// compare plain texts. A reader keeps unfinished bytes from one Feed to the next, so the order of
// the calls on it matters.
const std::string kKey = "0123456789abcdefghijklmnopqrstuvwxyz012345678901";

std::vector<std::string> Telegrams(const FrameReader::Result& r) {
  std::vector<std::string> out;
  for (const auto& p : r.pieces) {
    // A broken piece is not decrypted but keeps its place in the list, so number and order can be
    // compared too.
    out.push_back(p.complete ? vek::DecryptText(p.text, kKey) : "<broken>");
  }
  return out;
}

TEST(TelegramFrame, FrameIsStxCipherTextEtx) {
  std::string f = vek::telegram::MakeFrame("EINSATZ|NEW|7", kKey);
  ASSERT_GE(f.size(), 46u);
  EXPECT_EQ(f.front(), '\x02');
  EXPECT_EQ(f.back(), '\x03');
  EXPECT_EQ(vek::DecryptText(f.substr(1, f.size() - 2), kKey), "EINSATZ|NEW|7");
}

TEST(TelegramFrame, SplitFieldsKeepsEmptyFields) {
  using V = std::vector<std::string>;
  // An empty text gives no field at all, not one empty field.
  EXPECT_EQ(vek::telegram::SplitFields(""), V{});
  EXPECT_EQ(vek::telegram::SplitFields("KONFIG|DB"), (V{"KONFIG", "DB"}));
  EXPECT_EQ(vek::telegram::SplitFields("a||b|"), (V{"a", "", "b", ""}));
  EXPECT_EQ(vek::telegram::SplitFields("SYSTEM"), (V{"SYSTEM"}));
}

TEST(TelegramFrame, FramesPutTogetherWhateverTheCuts) {
  // The ENQ between the first two frames must raise the flag and give no piece; the last frame
  // shows that an empty text is still a telegram.
  const std::string stream = vek::telegram::MakeFrame("EINSATZ|UPDATE|1", kKey) + "\x05" +
                             vek::telegram::MakeFrame("UPDATE|LAGEKARTE", kKey) +
                             vek::telegram::MakeFrame("", kKey);
  const std::vector<std::string> expected = {"EINSATZ|UPDATE|1", "UPDATE|LAGEKARTE", ""};
  // A cut of 1 parts the stream at every place, while a large one can bring several frames in a
  // single Feed.
  for (std::size_t cut : {1u, 2u, 3u, 7u, 45u, 64u, 1000u}) {
    SCOPED_TRACE(cut);
    FrameReader reader;
    std::vector<std::string> got;
    // The ENQ arrives in one of the calls, so the flag is gathered over all of them.
    bool enq = false;
    for (std::size_t i = 0; i < stream.size(); i += cut) {
      auto r = reader.Feed(std::string_view(stream).substr(i, cut));
      EXPECT_FALSE(r.overflow);
      enq = enq || r.enq;
      for (auto& t : Telegrams(r)) got.push_back(t);
    }
    EXPECT_TRUE(enq);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(reader.Buffered(), 0u);
  }
}

TEST(TelegramFrame, BytesOutsideFramesAreDroppedAndAnUnfinishedFrameIsReported) {
  FrameReader reader;
  std::string good = vek::telegram::MakeFrame("EM|FL 1|3", kKey);
  // Noise before, a frame cut short by the next STX, then a good one.
  auto r = reader.Feed("noise\r\n\x02" "abcd" + good);
  EXPECT_FALSE(r.enq);
  // The noise leaves no trace, but "abcd" had its STX and was cut off by the next one, so it is
  // reported as broken.
  EXPECT_EQ(Telegrams(r), (std::vector<std::string>{"<broken>", "EM|FL 1|3"}));
  // An unfinished frame waits for the rest.
  r = reader.Feed(good.substr(0, 20));
  EXPECT_TRUE(r.pieces.empty());
  // 20 bytes were fed; the STX is not counted.
  EXPECT_EQ(reader.Buffered(), 19u);
  r = reader.Feed(good.substr(20));
  EXPECT_EQ(Telegrams(r), (std::vector<std::string>{"EM|FL 1|3"}));
}

TEST(TelegramFrame, StreamOverTheBoundIsCutOff) {
  {
    FrameReader reader(100);
    auto r = reader.Feed("\x02" + std::string(60, 'A'));
    EXPECT_FALSE(r.overflow);
    r = reader.Feed(std::string(60, 'A'));
    // 60 bytes fit the bound of 100, 120 do not; the reader then lets go of what it held.
    EXPECT_TRUE(r.overflow);
    EXPECT_EQ(reader.Buffered(), 0u);
  }
  {
    // Bytes that never make a frame.
    FrameReader reader(100);
    // Exactly 100 bytes are still allowed, the 101st is too many.
    EXPECT_FALSE(reader.Feed(std::string(100, 'x')).overflow);
    EXPECT_TRUE(reader.Feed("x").overflow);
  }
  {
    // A good frame in between starts the count again; ENQ is no garbage.
    FrameReader reader(100);
    std::string frame = vek::telegram::MakeFrame("a", kKey);
    // 90 and 90 would be over 100 if the frame between them did not start the count again.
    EXPECT_FALSE(reader.Feed(std::string(90, 'x') + frame + std::string(90, 'x')).overflow);
    // The reader already stands at 90 stray bytes, so even 11 counted ENQs would overflow it.
    EXPECT_FALSE(reader.Feed(std::string(500, '\x05')).overflow);
  }
}

}  // namespace
