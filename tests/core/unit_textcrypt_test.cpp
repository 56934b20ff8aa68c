// The text cipher: known answers, the format's lengths, agreement with the
// openssl command line in both directions, and the refusals of DecryptText.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/telegramkey.h"
#include "core/textcrypt.h"
#include "platform/ini.h"
#include "support/peerprocess.h"
#include "support/tempdir.h"

namespace {

using vek::CryptIv;
using vek::DecryptText;
using vek::EncryptText;
using vek::EncryptTextWithIv;
using vek::TextCryptError;

// The bytes are read as unsigned char because "%02x" takes an int: a negative char such as 0x80
// would widen to ffffff80, and the three-byte buffer would keep just its first two digits, "ff".
// Three bytes hold two digits and the closing NUL.
std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// Reads the digits in pairs, so "a1b2" gives the two bytes 0xa1 and 0xb2. An odd last digit is
// dropped by the loop condition, and a pair that is not hexadecimal makes std::stoi throw.
std::string Unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

CryptIv IvFromHex(std::string_view hex) {
  std::string b = Unhex(hex);
  CryptIv iv{};
  // The hex text has to give at least as many bytes as the IV holds, since b[i] is read without a
  // length check.
  for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<std::uint8_t>(b[i]);
  return iv;
}

std::string Pkcs7(std::string_view plain) {
  // The padding is 1 to 16 bytes long and never empty: 19 bytes get 13 more and end at 32, while
  // 16 bytes get a whole further block. An empty text becomes 16 bytes of value 16.
  std::size_t n = 16 - plain.size() % 16;
  std::string p(plain);
  p.append(n, static_cast<char>(n));
  return p;
}

// ---- openssl command line -------------------------------------------------

std::string OpensslKeyHex(const std::string& keyText) {
  // With -r the digest stands first on the line and the file name follows, so the first 64
  // characters are the 32 bytes of SHA-256 in hex.
  auto r = vektest::RunProgram("openssl", {"dgst", "-sha256", "-hex", "-r"}, keyText);
  EXPECT_EQ(r.status, 0);
  return r.out.substr(0, 64);
}

// AES-256-CFB (128-bit feedback) without padding of its own.
std::string OpensslCfb(bool encrypt, const std::string& keyText, std::string_view ivBytes,
                       const std::string& data) {
  // -K and -iv hand over the raw key and IV in hex. openssl derives nothing itself, so the key
  // text has to be hashed beforehand.
  std::vector<std::string> args{"enc", encrypt ? "-e" : "-d", "-aes-256-cfb", "-nopad", "-nosalt",
                                "-K", OpensslKeyHex(keyText), "-iv", Hex(ivBytes)};
  auto r = vektest::RunProgram("openssl", args, data);
  EXPECT_EQ(r.status, 0);
  return r.out;
}

std::string OpensslBase64(bool encode, const std::string& data) {
  // -A keeps the Base64 on one line. Without it openssl wraps its output, and DecryptText refuses
  // a line break inside the text.
  std::vector<std::string> args{"base64", "-A"};
  if (!encode) args.push_back("-d");
  auto r = vektest::RunProgram("openssl", args, data);
  EXPECT_EQ(r.status, 0);
  return r.out;
}

// ---- tests -----------------------------------------------------------------

struct Kat {
  const char* key;
  const char* ivHex;
  const char* plain;
  const char* enciphered;
};

// Vectors made with the openssl command line (SHA-256 of the key text,
// aes-256-cfb over the PKCS#7-padded UTF-8 bytes, Base64 of IV + cipher text).
const Kat kVectors[] = {
    {"7kv2okts613ea37jhdxj7b5dwr05j1xbu9tix91437qfzb26", "000102030405060708090a0b0c0d0e0f",
     "EINSATZ|UPDATE|4711", "AAECAwQFBgcICQoLDA0OD8zETXcVTD7QRGWn6YfsAWdjYM/20Ef+GForCx3u6BnN"},
    {"geheim", "ffeeddccbbaa99887766554433221100", "",
     "/+7dzLuqmYh3ZlVEMyIRAI8FQ/ykTUIY8nh6CG0hgzk="},
    {"Schlüssel", "0f0e0d0c0b0a09080706050403020100", "Prüfung Ärger Öl",
     "Dw4NDAsKCQgHBgUEAwIBAKSsLlCcJon3OXehAXa/TnmgMCOLz7GBtm65cQGXkosu"},
    {"x", "00000000000000000000000000000000", "0123456789abcdef",
     "AAAAAAAAAAAAAAAAAAAAAIDh2Le/VsxdScLoE6BHTuF0w7zzBxnbdTX9i1hXHwyV"},
};

TEST(TextCrypt, KnownAnswers) {
  for (const Kat& v : kVectors) {
    SCOPED_TRACE(v.plain);
    // A fixed IV makes the result repeatable, which EncryptText cannot offer. In the second vector
    // an empty text becomes 16 bytes of IV and 16 of padding, and these 32 bytes make 44
    // characters.
    EXPECT_EQ(EncryptTextWithIv(v.plain, v.key, IvFromHex(v.ivHex)), v.enciphered);
    EXPECT_EQ(DecryptText(v.enciphered, v.key), v.plain);
  }
}

TEST(TextCrypt, LengthFollowsTheFormatAndEachCallDrawsANewIv) {
  const std::string key = "telegramm";
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 1000u}) {
    SCOPED_TRACE(n);
    std::string plain(n, 'a');
    std::string a = EncryptText(plain, key);
    std::string b = EncryptText(plain, key);
    // IV plus padded text: 15 bytes give 16 + 16 = 32 and so 4 * (34 / 3) = 44 characters, while
    // 16 bytes already need a second block, 48 bytes and 64 characters.
    std::size_t bytes = 16 + 16 * (n / 16 + 1);
    EXPECT_EQ(a.size(), 4 * ((bytes + 2) / 3));
    EXPECT_NE(a, b);
    // 22 Base64 characters carry 132 bits, enough to cover the 128 bits of the IV at the front.
    EXPECT_NE(a.substr(0, 22), b.substr(0, 22));  // the IVs differ
    EXPECT_EQ(DecryptText(a, key), plain);
    EXPECT_EQ(DecryptText(b, key), plain);
  }
  EXPECT_EQ(EncryptText("", key).size(), 44u);
  EXPECT_EQ(EncryptText("0123456789abcdef", key).size(), 64u);
  EXPECT_EQ(EncryptText("Prüfung", key).size(), 44u);  // 8 UTF-8 bytes
}

TEST(TextCrypt, KeyIsSha256OfTheKeyText) {
  // The texts are hashed as their plain bytes, so the umlaut counts as two, and an empty key text
  // still yields a key.
  for (std::string keyText : {std::string(), std::string("geheim"), std::string("Schlüssel"),
                              std::string(vek::kDefaultTelegramKey)}) {
    auto k = vek::textcrypt::DeriveKey(keyText);
    EXPECT_EQ(Hex(std::string_view(reinterpret_cast<const char*>(k.data()), k.size())),
              OpensslKeyHex(keyText))
        << keyText;
  }
}

TEST(TextCrypt, AgreesWithOpensslCommandLine) {
  const std::string key = "Leitstelle Nord 1";
  for (std::string plain : {std::string(""), std::string("UPDATE|LF|NEWMSG|17"),
                            std::string("Äußerst übel: Öltank"), std::string(48, 'Z')}) {
    SCOPED_TRACE(plain);
    // Ours -> openssl.
    std::string enc = EncryptText(plain, key);
    std::string raw = OpensslBase64(false, enc);
    // These two checks must stop the test, because substr(16) throws when fewer than 16 bytes
    // arrive.
    ASSERT_EQ(raw.size() % 16, 0u);
    ASSERT_GE(raw.size(), 32u);
    std::string padded = OpensslCfb(false, key, raw.substr(0, 16), raw.substr(16));
    // -nopad leaves the padding in openssl's output, so this also checks the padding bytes that
    // DecryptText itself does not compare.
    EXPECT_EQ(padded, Pkcs7(plain));
    // openssl -> ours.
    std::string iv = Unhex("a1b2c3d4e5f60718293a4b5c6d7e8f90");
    std::string cipher = OpensslCfb(true, key, iv, Pkcs7(plain));
    std::string theirs = OpensslBase64(true, iv + cipher);
    EXPECT_EQ(DecryptText(theirs, key), plain);
    // With the same IV on both sides the two results have to match character by character, not
    // merely decrypt to the same text.
    EXPECT_EQ(EncryptTextWithIv(plain, key, IvFromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90")),
              theirs);
  }
}

// Forms enciphered by openssl from raw blocks, to reach the padding rules.
std::string RawForm(const std::string& key, const std::string& blocks) {
  // The IV can be constant here because the cases look at the last plain byte alone. The blocks go
  // in unpadded, so callers pass multiples of 16 bytes and choose that last byte themselves.
  std::string iv(16, '\x11');
  return OpensslBase64(true, iv + OpensslCfb(true, key, iv, blocks));
}

TEST(TextCrypt, PaddingRulesOnDecrypt) {
  const std::string key = "k";
  // The last byte counts the bytes removed; the padding bytes are not compared.
  EXPECT_EQ(DecryptText(RawForm(key, "0123456789ab" + std::string("xyz\x04")), key),
            "0123456789ab");
  // 0 removes nothing.
  std::string zero = "abcdefghijklmno" + std::string(1, '\0');
  EXPECT_EQ(DecryptText(RawForm(key, zero), key), zero);
  // 16 removes a whole block.
  EXPECT_EQ(DecryptText(RawForm(key, std::string(16, '\x10')), key), "");
  // Above 16 raises.
  EXPECT_THROW(DecryptText(RawForm(key, std::string(15, 'a') + "\x11"), key), TextCryptError);
  // 0xff is -1 when held in a signed char and would then pass a test for "above 16"; 0x11 is the
  // first refused value.
  EXPECT_THROW(DecryptText(RawForm(key, std::string(15, 'a') + "\xff"), key), TextCryptError);
  // Bytes that are not UTF-8 come back as U+FFFD.
  EXPECT_EQ(DecryptText(RawForm(key, Pkcs7("a\xff" "b\xc3")), key),
            "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(TextCrypt, DecryptRefusesMalformedInput) {
  const std::string key = "k";
  const std::string good = EncryptText("EINSATZ|NEW|1", key);  // 64 characters
  // 40 bytes are an IV with one and a half blocks; 31 are one byte short of the smallest form, an
  // IV with one block.
  const std::string b64of40 = vek::textcrypt::Base64Encode(std::string(40, 'x'));
  const std::string b64of31 = vek::textcrypt::Base64Encode(std::string(31, 'x'));
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"one block only", vek::textcrypt::Base64Encode(std::string(16, 'x'))},
      {"31 bytes", b64of31},
      {"not whole blocks", b64of40},
      {"43 characters", good.substr(0, 43)},
      {"character outside the alphabet", good.substr(0, 10) + "*" + good.substr(11)},
      {"line break inside", good.substr(0, 32) + "\n" + good.substr(32)},
      {"padding inside", good.substr(0, 20) + "=" + good.substr(21)},
      {"blank at the end", good + " "},
      {"URL alphabet", good.substr(0, 5) + "-" + good.substr(6)},
  };
  for (const auto& [name, input] : cases) {
    EXPECT_THROW(DecryptText(input, key), TextCryptError) << name;
  }
}

TEST(TextCrypt, AnotherKeyMostlyRaisesAndNeverGivesThePlainText) {
  const std::string plain = "EINSATZ|UPDATE|4711";
  int raised = 0;
  const int rounds = 400;
  for (int i = 0; i < rounds; ++i) {
    std::string enc = EncryptText(plain, "richtig");
    try {
      // A wrong key can still leave a last byte from 0 to 16, and then DecryptText returns garbled
      // text instead of raising. Each round has its own IV, so the outcomes vary between rounds.
      EXPECT_NE(DecryptText(enc, "falsch"), plain);
    } catch (const TextCryptError&) {
      ++raised;
    }
  }
  // About 239 in 256 fail the last-byte test.
  EXPECT_GT(raised, rounds * 80 / 100);
  EXPECT_LT(raised, rounds);
}

TEST(TextCrypt, Base64IsStandardWithPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"\xfb\xff\xbf", "+/+/"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(vek::textcrypt::Base64Encode(raw), text);
    EXPECT_EQ(vek::textcrypt::Base64Decode(text), raw);
  }
  // A refused text gives an empty result, not an exception, so it looks the same as decoding an
  // empty text.
  for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v\r\n", "Zm 9"}) {
    EXPECT_EQ(vek::textcrypt::Base64Decode(bad), "") << bad;
  }
}

TEST(TelegramKey, SettingWithTheBuiltInDefault) {
  vektest::TempDir dir;
  auto file = dir.Write("vekweb.ini", "[VEK-Server]\r\nHost=127.0.0.1\r\n");
  vek::IniFile ini(file);
  EXPECT_EQ(vek::ReadTelegramKey(ini), vek::kDefaultTelegramKey);
  EXPECT_TRUE(vek::UsesDefaultTelegramKey(ini));
  EXPECT_EQ(vek::kDefaultTelegramKey.size(), 48u);
  // An empty entry counts as not set and falls back to the default.
  ini.WriteString("VEK-Server", "Schluessel", "");
  EXPECT_EQ(vek::ReadTelegramKey(ini), vek::kDefaultTelegramKey);
  EXPECT_TRUE(vek::UsesDefaultTelegramKey(ini));
  // Section and name are written in another letter case and still have to replace the empty entry
  // above.
  ini.WriteString("vek-server", "SCHLUESSEL", "eigener0schluessel0der0installation0000000000000");
  EXPECT_EQ(vek::ReadTelegramKey(ini), "eigener0schluessel0der0installation0000000000000");
  EXPECT_FALSE(vek::UsesDefaultTelegramKey(ini));
  // The answer depends on the value, not on whether an entry exists: the default text written out
  // counts as the default.
  ini.WriteString("VEK-Server", "Schluessel", std::string(vek::kDefaultTelegramKey));
  EXPECT_TRUE(vek::UsesDefaultTelegramKey(ini));
}

}  // namespace
