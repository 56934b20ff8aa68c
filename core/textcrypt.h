// Enciphering of short texts with a key text: the telegrams exchanged with the
// central operations server and the tokens of file links.
//
// Format (shared with the central server, so it must not change):
//   key     = SHA-256 of the key text's UTF-8 bytes (AES-256)
//   cipher  = AES-256 in CFB mode with 128-bit feedback
//   IV      = 16 fresh random bytes per call
//   padding = PKCS#7 to whole 16-byte blocks (a full block when already whole)
//   result  = Base64 (standard alphabet, "=" padding, no line breaks) of IV + cipher text
//
// Both routines keep no state and may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vek {

// Raised by DecryptText for input that cannot be deciphered.
class TextCryptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using CryptIv = std::array<std::uint8_t, 16>;

// Plain text (UTF-8) -> enciphered form. Never fails for valid text.
std::string EncryptText(std::string_view plain, std::string_view key);

// Enciphered form -> plain text. Raises TextCryptError when the decoded input
// is shorter than two blocks or not whole blocks (text that is not Base64
// decodes to nothing), or when the last deciphered byte is above 16. Byte
// sequences that are not UTF-8 come back as U+FFFD.
std::string DecryptText(std::string_view enciphered, std::string_view key);

// EncryptText with a given IV instead of a random one (known-answer tests).
std::string EncryptTextWithIv(std::string_view plain, std::string_view key, const CryptIv& iv);

// The pieces of the format, for tests and the telegram peer.
namespace textcrypt {
std::array<std::uint8_t, 32> DeriveKey(std::string_view key);
std::string Base64Encode(std::string_view bytes);
// Strict decoder: only the standard alphabet, length a multiple of 4, "="
// only as the last one or two characters. Anything else gives the empty text.
std::string Base64Decode(std::string_view text);
// Invalid UTF-8 sequences replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);
}  // namespace textcrypt

}  // namespace vek
