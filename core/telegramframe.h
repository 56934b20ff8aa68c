// The frame in which telegrams travel between the service and the central
// operations server: STX, the telegram enciphered with the telegram key, ETX.
// Between frames the server may send ENQ, answered by a single ACK byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek::telegram {

inline constexpr char kSTX = '\x02';
inline constexpr char kETX = '\x03';
inline constexpr char kENQ = '\x05';
inline constexpr char kACK = '\x06';

// Default bound of one frame and of the bytes between frames.
inline constexpr std::size_t kDefaultMaxFrame = 64 * 1024;

// STX + EncryptText(telegram, key) + ETX.
std::string MakeFrame(std::string_view telegram, std::string_view key);

// The fields of a telegram split at "|"; empty fields are kept, the empty
// text gives no field.
std::vector<std::string> SplitFields(std::string_view telegram);

// Puts frames together from the bytes of a stream however they are split
// across reads, in bounded memory.
class FrameReader {
 public:
  explicit FrameReader(std::size_t maxFrame = kDefaultMaxFrame) : max_(maxFrame) {}

  struct Piece {
    std::string text;   // the bytes between STX and ETX (the enciphered telegram)
    bool complete;      // false: an unfinished frame cut short by the next STX
  };
  struct Result {
    bool enq = false;            // the bytes held ENQ
    std::vector<Piece> pieces;   // in stream order
    bool overflow = false;       // a frame or the bytes between frames went over the
                                 // bound: the stream is not ours, cut it off
  };

  // Takes the next bytes of the stream. After an overflow the reader keeps
  // nothing; Reset before using it for another connection.
  Result Feed(std::string_view bytes);
  void Reset();
  std::size_t Buffered() const { return frame_.size(); }

 private:
  std::size_t max_;
  bool inFrame_ = false;
  std::string frame_;
  std::size_t garbage_ = 0;
};

}  // namespace vek::telegram
