/*
 * Enciphers and deciphers text with AES-256 in CFB mode. The key text is hashed to the cipher key,
 * the text is padded to whole blocks, and the result is Base64 of the IV followed by the
 * enciphered bytes. DecryptText takes the same steps backwards and ends with valid UTF-8. Failures
 * are thrown as TextCryptError, and no state is kept between calls.
 */
#include "core/textcrypt.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>

#include "platform/base64.h"

namespace vek {

namespace {

// The AES block size in bytes, used for the padding and as the length of the IV in front of the
// data.
constexpr std::size_t kBlock = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-CFB-128 over whole buffers; CFB needs no padding of its own.
std::string RunCfb(bool encrypt, const std::array<std::uint8_t, 32>& key,
                   const std::uint8_t* iv, std::string_view in) {
  // The smart pointer frees the context on the throwing paths as well.
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw TextCryptError("Cipher-Kontext kann nicht angelegt werden");
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cfb128(), nullptr, key.data(), iv,
                        encrypt ? 1 : 0) != 1) {
    throw TextCryptError("AES kann nicht initialisiert werden");
  }
  // One block more than the input leaves room for what the cipher may write; the resize at the end
  // cuts to the real length.
  std::string out(in.size() + kBlock, '\0');
  int len = 0;
  int total = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1) {
    throw TextCryptError("AES-Fehler");
  }
  total = len;
  if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total,
                         &len) != 1) {
    throw TextCryptError("AES-Fehler");
  }
  total += len;
  out.resize(static_cast<std::size_t>(total));
  return out;
}

}  // namespace

namespace textcrypt {

// SHA-256 turns a key text of any length into the 32 bytes AES-256 needs.
std::array<std::uint8_t, 32> DeriveKey(std::string_view key) {
  std::array<std::uint8_t, 32> out{};
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), out.data());
  return out;
}

std::string Base64Encode(std::string_view bytes) { return base64::Encode(bytes); }

// Invalid Base64 becomes the empty text, which DecryptText then rejects by its length.
std::string Base64Decode(std::string_view text) {
  return base64::DecodeStrict(text).value_or(std::string());
}

std::string SanitizeUtf8(std::string_view s) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<std::uint8_t>(s[i]);
    // Stays 0 for bytes that cannot begin a character (80 to C1, F5 to FF), which marks them as
    // bad below.
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;  // no overlong forms
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // not above U+10FFFF
    }
    // A character cut off by the end of the text is bad too; the length test also keeps the loop
    // inside the text.
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto c = static_cast<std::uint8_t>(s[i + k]);
      std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      ok = c >= l && c <= h;
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += kReplacement;
      // Moves on by one byte only, so nothing valid is lost: in E4 41 the E4 is replaced and the
      // "A" is kept.
      ++i;
    }
  }
  return out;
}

}  // namespace textcrypt

std::string EncryptTextWithIv(std::string_view plain, std::string_view key, const CryptIv& iv) {
  auto k = textcrypt::DeriveKey(key);
  // A text of 5 bytes gets 11 bytes of value 11, and one of 16 bytes gets a whole block of value
  // 16. Padding is thus never missing, and the last byte tells its length.
  std::size_t padLen = kBlock - plain.size() % kBlock;  // 1..16
  std::string padded(plain);
  padded.append(padLen, static_cast<char>(padLen));
  std::string data(reinterpret_cast<const char*>(iv.data()), iv.size());
  data += RunCfb(true, k, iv.data(), padded);
  return textcrypt::Base64Encode(data);
}

std::string EncryptText(std::string_view plain, std::string_view key) {
  CryptIv iv{};
  // A fresh IV makes equal texts encipher differently; without random bytes nothing is enciphered.
  if (RAND_bytes(iv.data(), static_cast<int>(iv.size())) != 1) {
    throw TextCryptError("Zufallszahlen nicht verfügbar");
  }
  return EncryptTextWithIv(plain, key, iv);
}

std::string DecryptText(std::string_view enciphered, std::string_view key) {
  auto k = textcrypt::DeriveKey(key);
  std::string bytes = textcrypt::Base64Decode(enciphered);
  // The least is 32 bytes, the IV and one block, so the text read by back() below is not empty.
  if (bytes.size() < 2 * kBlock || bytes.size() % kBlock != 0) {
    throw TextCryptError("Ungültige Länge der verschlüsselten Daten");
  }
  std::string plain = RunCfb(false, k, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             std::string_view(bytes).substr(kBlock));
  auto last = static_cast<std::uint8_t>(plain.back());
  // At least 16 bytes are present, so a count of up to 16 cannot take the new size below zero.
  if (last > kBlock) throw TextCryptError("Ungültiges Padding");
  plain.resize(plain.size() - last);
  return textcrypt::SanitizeUtf8(plain);
}

}  // namespace vek
