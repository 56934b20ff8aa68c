// Base64 in the forms the system speaks: the standard alphabet with "="
// padding (enciphered texts, file-link tokens, symbol references) and the
// URL alphabet without padding (web tokens).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vek::base64 {

// Standard alphabet, "=" padding, no line breaks.
std::string Encode(std::string_view bytes);
// URL alphabet ("-", "_"), no padding.
std::string EncodeUrl(std::string_view bytes);

// Standard alphabet, strictly: the length a multiple of 4, "=" only as the
// last one or two characters. Nothing for any other text.
std::optional<std::string> DecodeStrict(std::string_view text);
// Standard alphabet, tolerant: CR, LF, blanks and tabs are skipped, the
// padding may be missing. Nothing for another character, a character after
// "=" or a group of a single character.
std::optional<std::string> DecodeLenient(std::string_view text);
// URL alphabet without padding; the unused bits of the last character must
// be zero, so every byte string has one text.
std::optional<std::string> DecodeUrl(std::string_view text);

}  // namespace vek::base64
