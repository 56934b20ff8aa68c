/*
 * Wraps telegrams into frames, splits them into fields and puts frames together again from a
 * stream. FrameReader carries its state from one Feed to the next, so a frame may end many reads
 * after it began.
 */
#include "core/telegramframe.h"

#include "core/textcrypt.h"

namespace vek::telegram {

std::string MakeFrame(std::string_view telegram, std::string_view key) {
  std::string frame(1, kSTX);
  // EncryptText gives Base64, so no STX or ETX can occur inside the frame.
  frame += EncryptText(telegram, key);
  frame += kETX;
  return frame;
}

std::vector<std::string> SplitFields(std::string_view telegram) {
  // "A||B" gives three fields, the middle one empty, and "A|" gives two.
  std::vector<std::string> fields;
  if (telegram.empty()) return fields;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = telegram.find('|', start);
    if (bar == std::string_view::npos) {
      fields.emplace_back(telegram.substr(start));
      break;
    }
    fields.emplace_back(telegram.substr(start, bar - start));
    start = bar + 1;
  }
  return fields;
}

void FrameReader::Reset() {
  inFrame_ = false;
  frame_.clear();
  frame_.shrink_to_fit();
  garbage_ = 0;
}

FrameReader::Result FrameReader::Feed(std::string_view bytes) {
  Result r;
  for (char c : bytes) {
    // Noted inside a frame too, where the byte also stays in the frame's text.
    if (c == kENQ) r.enq = true;
    if (!inFrame_) {
      if (c == kSTX) {
        inFrame_ = true;
        frame_.clear();
      } else if (c != kENQ && ++garbage_ > max_) {
        r.overflow = true;
        break;
      }
      continue;
    }
    if (c == kETX) {
      r.pieces.push_back({std::move(frame_), true});
      // A moved-from string has unspecified content, so it is cleared before reuse.
      frame_.clear();
      inFrame_ = false;
      garbage_ = 0;
    } else if (c == kSTX) {
      // A new frame begins before the last one ended: the last one is broken.
      r.pieces.push_back({std::move(frame_), false});
      frame_.clear();
    } else {
      frame_ += c;
      if (frame_.size() > max_) {
        r.overflow = true;
        break;
      }
    }
  }
  // Pieces finished before the overflow are still returned; the remaining bytes are dropped.
  if (r.overflow) Reset();
  return r;
}

}  // namespace vek::telegram
