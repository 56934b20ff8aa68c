/*
 * Builds telegram texts: BuildTelegram passes each field through TelegramField, which cleans it
 * with TelegramValue and quotes it if needed.
 */
#include "core/telegramtext.h"

namespace vek {

std::string TelegramValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7F || c == '|') continue;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < value.size()) {
      const auto next = static_cast<unsigned char>(value[i + 1]);
      // The bytes C2 85 are dropped as a pair, while C2 A7 is kept.
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

bool IsTelegramValue(std::string_view value) { return TelegramValue(value) == value; }

std::string TelegramField(std::string_view value) {
  std::string plain = TelegramValue(value);
  // Only a quote at the front matters; a value with quotes further in stays unquoted.
  if (plain.empty() || plain.front() != '"') return plain;
  // Quoted as the reader reads it: a doubled quote inside stands for one.
  std::string out = "\"";
  for (char c : plain) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

std::string BuildTelegram(std::initializer_list<std::string_view> fields) {
  std::string out;
  bool first = true;
  for (std::string_view f : fields) {
    // The bar depends on the position, not the content, so an empty field keeps its place: "A",
    // "", "B" give "A||B".
    if (!first) out += '|';
    first = false;
    out += TelegramField(f);
  }
  return out;
}

}  // namespace vek
