/*
 * Converts between bytes and base64 text in two alphabets. Both encoders share one routine that
 * takes three bytes at a time as a 24-bit number and cuts it into four sextets. The three decoders
 * map characters to sextets and feed them to a common bit collector; they differ in what they
 * accept around it: length, padding, blanks and leftover bits.
 */
#include "platform/base64.h"

#include <cstdint>

namespace vek::base64 {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string EncodeWith(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return std::uint32_t(std::uint8_t(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // One or two bytes remain; the missing ones count as zero bits. The single byte "M" (0x4D) gives
  // sextets 19 and 16, so "TQ==" with padding and "TQ" without.
  const std::uint32_t v = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0);
  out += alphabet[(v >> 18) & 63];
  out += alphabet[(v >> 12) & 63];
  if (rest == 2) out += alphabet[(v >> 6) & 63];
  if (pad) out.append(3 - rest, '=');
  return out;
}

int StandardValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int UrlValue(char c) {
  if (c == '-') return 62;
  if (c == '_') return 63;
  if (c == '+' || c == '/') return -1;
  return StandardValue(c);
}

// Collects sextets into bytes.
struct Bits {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  void Add(int v) {
    // Old bits are never cleared: they shift out at the top of the unsigned word, and only the
    // lowest `bits` of them are still pending. After each call that is 0, 2, 4 or 6, so one sextet
    // completes at most one byte.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
};

}  // namespace

std::string Encode(std::string_view bytes) { return EncodeWith(bytes, kStandard, true); }

std::string EncodeUrl(std::string_view bytes) { return EncodeWith(bytes, kUrl, false); }

std::optional<std::string> DecodeStrict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') {
    pad = 1;
    if (text.size() >= 2 && text[text.size() - 2] == '=') pad = 2;
  }
  Bits b;
  b.out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size() - pad; ++i) {
    const int v = StandardValue(text[i]);
    // Also catches "=" anywhere before the counted padding, since it has no value in the alphabet.
    if (v < 0) return std::nullopt;
    b.Add(v);
  }
  return std::move(b.out);
}

std::optional<std::string> DecodeLenient(std::string_view text) {
  Bits b;
  b.out.reserve(text.size() / 4 * 3);
  int count = 0;  // sextets of the current group
  bool padding = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const int v = StandardValue(c);
    if (v < 0 || padding) return std::nullopt;
    b.Add(v);
    count = (count + 1) % 4;
  }
  // A lone sextet carries 6 bits, too few for a byte; groups of two or three give one or two
  // bytes.
  if (count == 1) return std::nullopt;
  return std::move(b.out);
}

std::optional<std::string> DecodeUrl(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;
  Bits b;
  for (char c : text) {
    const int v = UrlValue(c);
    if (v < 0) return std::nullopt;
    b.Add(v);
  }
  // "TQ" leaves four zero bits and passes; "TR" would give the same byte but leaves 0001 and is
  // refused.
  if ((b.acc & ((1u << b.bits) - 1)) != 0) return std::nullopt;
  return std::move(b.out);
}

}  // namespace vek::base64
