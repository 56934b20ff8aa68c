#include "documents/tz_reference.h"

#include "documents/tz_numbers.h"
#include "platform/text.h"

namespace vek::tz {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t k = 0;
  for (; k + 3 <= bytes.size(); k += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[k]) << 16) |
                       (static_cast<unsigned char>(bytes[k + 1]) << 8) |
                       static_cast<unsigned char>(bytes[k + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - k;
  if (rest == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[k]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[k]) << 16) |
                       (static_cast<unsigned char>(bytes[k + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned buffer = 0;
  int bits = 0;
  int count = 0;  // sextets of the current group
  bool padding = false;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const int v = Sextet(c);
    if (v < 0 || padding) throw TzError("Ungültige Base64-Daten");
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    count = (count + 1) % 4;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  if (count == 1) throw TzError("Ungültige Base64-Daten");
  return out;
}

std::string DescriptionToBase64(std::string_view description) {
  return EncodeBase64(text::Utf8ToLatin1(description));
}

std::string Base64ToDescription(std::string_view base64) {
  return text::Latin1ToUtf8(DecodeBase64(base64));
}

std::string MakeUrlReference(std::string_view description) {
  return "vektz_" + DescriptionToBase64(description) + ".svg";
}

std::string MakeStoredReference(std::string_view description) {
  return "VEKTZ_" + DescriptionToBase64(description);
}

std::string RemoveSvgExtensions(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = text::FindNoCase(text, ".svg", pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    pos = hit + 4;
  }
  out.append(text.substr(pos));
  return out;
}

std::string ReadReference(std::string_view sTZ) {
  if (sTZ.size() >= 6 && text::SameTextAscii(sTZ.substr(0, 6), "vektz_")) {
    return Base64ToDescription(RemoveSvgExtensions(sTZ.substr(6)));
  }
  return std::string(sTZ);
}

std::string NormaliseColours(std::string_view raw) {
  std::string step1;
  step1.reserve(raw.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = raw.find("#000000", pos);
    if (hit == std::string_view::npos) break;
    step1.append(raw.substr(pos, hit - pos));
    step1 += "#000001";
    pos = hit + 7;
  }
  step1.append(raw.substr(pos));

  std::string out;
  out.reserve(step1.size());
  pos = 0;
  for (;;) {
    const std::size_t hit = step1.find("#000", pos);
    if (hit == std::string::npos) break;
    out.append(step1, pos, hit - pos);
    if (step1.compare(hit, 7, "#000001") == 0) {
      out += "#000001";
      pos = hit + 7;
    } else {
      out += "#001";
      pos = hit + 4;
    }
  }
  out.append(step1, pos, std::string::npos);
  return out;
}

}  // namespace vek::tz
