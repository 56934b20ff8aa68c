// API tokens: form, expiry at the second, the strict algorithm check, the
// key source and the claim readers.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "api/jwt.h"
#include "platform/clock.h"
#include "support/logcapture.h"

namespace {

using namespace std::chrono_literals;

const std::string kKey = "0123456789abcdef0123456789abcdef";

// A failed decoding is recorded as a test failure, but the test goes on with whatever is in out.
std::string Decoded(std::string_view part) {
  std::string out;
  EXPECT_TRUE(vek::Base64UrlDecode(part, out));
  return out;
}

// The clock is replaced for the whole process, so TearDown has to give the real one back to the
// tests that follow. Every test gets its own fixture and starts at 1800000000 again, whatever an
// earlier one advanced.
struct ClockFixture : ::testing::Test {
  vek::clock::FakeClock fake{vek::clock::TimePoint(std::chrono::seconds(1'800'000'000))};
  void SetUp() override { vek::clock::SetNowForTests(fake.fn()); }
  void TearDown() override { vek::clock::SetNowForTests({}); }
};

// The lengths 0 to 4 cover every remainder of a division by three, where padding would be due. The
// last sample consists of the sextets 62, 63, 63, 62, which ordinary Base64 writes with "+" and
// "/".
TEST(Base64Url, RoundTripsWithoutPaddingAndRejectsForeignText) {
  const std::string samples[] = {"", "f", "fo", "foo", "foob", std::string("\xfb\xff\xfe", 3)};
  for (const auto& s : samples) {
    const std::string enc = vek::Base64UrlEncode(s);
    EXPECT_EQ(enc.find('='), std::string::npos);
    EXPECT_EQ(enc.find('+'), std::string::npos);
    EXPECT_EQ(enc.find('/'), std::string::npos);
    EXPECT_EQ(Decoded(enc), s);
  }
  // The 16 bits split into 62, 63 and, filled up with two zero bits, 60: "-", "_" and "8".
  EXPECT_EQ(vek::Base64UrlEncode(std::string("\xfb\xff", 2)), "-_8");
  std::string out;
  // A lone "Z" carries six bits, too few for a byte. "Zh" would give the same byte as "Zg", so
  // accepting it would allow two spellings of one text.
  for (const char* bad : {"Zm9v=", "Zm+v", "Zm/v", "Z", "Zh"})  // "Zh": stray bits set
    EXPECT_FALSE(vek::Base64UrlDecode(bad, out)) << bad;
}

// Header and payload are compared as text, which fixes the order of the claims, the escaped quotes
// and the unescaped umlaut. The expiry is the issue time plus 1800 seconds: 1800000000 becomes
// 1800001800.
TEST_F(ClockFixture, TokenHoldsClaimsInOrderAndExpiresAfterThirtyMinutes) {
  const std::string token = vek::CreateAccessToken("Müller", "Ort \"A\"", true, kKey);
  // The first and the last dot enclose the payload; the header lies before them and the signature
  // behind.
  const auto a = token.find('.'), b = token.rfind('.');
  EXPECT_EQ(Decoded(token.substr(0, a)), R"({"alg":"HS256","typ":"JWT"})");
  EXPECT_EQ(Decoded(token.substr(a + 1, b - a - 1)),
            R"({"sub":"Müller","iat":1800000000,"exp":1800001800,)"
            R"("iss":"VEKweb API - Access","Ort":"Ort \"A\"","API":true})");
  EXPECT_EQ(vek::GetJWTSub(token), "Müller");
  EXPECT_EQ(vek::GetJWTOrt(token), "Ort \"A\"");
  EXPECT_TRUE(vek::GetJWTAPI(token));

  EXPECT_TRUE(vek::VerifyJWT(token, kKey));
  fake.Advance(1800s);  // exp == now: still valid
  EXPECT_TRUE(vek::VerifyJWT(token, kKey));
  fake.Advance(1s);
  EXPECT_FALSE(vek::VerifyJWT(token, kKey));
}

// With an empty place the payload has neither Ort nor API. For claims that are absent the readers
// return "" and false; they raise only when a token or a claim cannot be read.
TEST_F(ClockFixture, RefreshTokenAndAbsentClaims) {
  const std::string refresh = vek::CreateRefreshToken("u", "", kKey);
  const auto a = refresh.find('.'), b = refresh.rfind('.');
  EXPECT_EQ(Decoded(refresh.substr(a + 1, b - a - 1)),
            R"({"sub":"u","iat":1800000000,"exp":1800001800,"iss":"VEKweb API - Refresh"})");
  EXPECT_EQ(vek::GetJWTOrt(refresh), "");
  EXPECT_FALSE(vek::GetJWTAPI(refresh));
  EXPECT_TRUE(vek::VerifyJWT(refresh, kKey));
}

TEST(JwtVerify, WrongKeyTamperingAndEmptyKeyAreRefused) {
  const std::string token = vek::CreateAccessToken("u", "r", true, kKey);
  EXPECT_FALSE(vek::VerifyJWT(token, kKey + "x"));
  EXPECT_FALSE(vek::VerifyJWT(token, ""));
  std::string flipped = token;
  // The replacement is different in every case: "A" becomes "B", anything else "A". The last
  // character of a 32-byte MAC has two unused low bits, and "B" differs from "A" only in those, so
  // a decoder that ignored them would accept the changed token.
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  EXPECT_FALSE(vek::VerifyJWT(flipped, kKey));
  // Header with another algorithm but the same signature input scheme.
  const std::string body = token.substr(token.find('.'));
  // The body still begins with its dot, so the new header makes a complete token of three parts.
  // Its algorithm name differs from the real one only in upper and lower case.
  EXPECT_FALSE(vek::VerifyJWT(vek::Base64UrlEncode(R"({"alg":"hs256"})") + body, kKey));
}

TEST(JwtVerify, MalformedTokensAreLoggedWithoutTheToken) {
  vektest::LogCapture log;
  for (const char* bad : {"", "abc", "a.b", "a.b.c.d", "!!.??.xx", "e30.bm90IGpzb24.AAAA"}) {
    // The mark makes each token prove its own log entry; without it the message of the first would
    // satisfy all the others.
    log.Mark();
    EXPECT_FALSE(vek::VerifyJWT(bad, kKey)) << bad;
    EXPECT_NE(log.SinceMark().find("Fehler beim Verifizieren des JWT-API-Tokens"),
              std::string::npos)
        << bad;
  }
  // Searched in the whole log, not only since the last mark: the payload of a refused token must
  // not turn up in it.
  EXPECT_EQ(log.Text().find("bm90IGpzb24"), std::string::npos);
}

// Unlike VerifyJWT, which returns false for such texts, the readers throw, so a caller has to
// verify first or catch.
TEST(JwtReaders, UnreadableTokenRaises) {
  EXPECT_THROW(vek::GetJWTSub("nonsense"), std::runtime_error);
  EXPECT_THROW(vek::GetJWTOrt("a.b.c"), std::runtime_error);
  EXPECT_THROW(vek::GetJWTAPI(""), std::runtime_error);
}

TEST(JwtKeySource, FunctionsWithoutKeyUseTheSourceAndFailWithoutOne) {
  vektest::LogCapture log;
  // The source is shared by the whole process. Without one, creating a token does not throw: it
  // returns an empty text and logs the reason.
  vek::SetJWTKeySource({});
  EXPECT_EQ(vek::CreateAccessToken("u", "", false), "");
  EXPECT_NE(log.Text().find("[ERROR] [JWT] Access-Token konnte nicht erstellt werden. "
                            "Fehlerbeschreibung: "),
            std::string::npos);
  std::string key = "first";
  // The lambda refers to the local key, so the assignment below takes effect at the next call.
  vek::SetJWTKeySource([&key] { return key; });
  const std::string token = vek::CreateAccessToken("u", "", false);
  EXPECT_TRUE(vek::VerifyJWT(token));
  key = "after a restart";  // a new key drops every older token
  EXPECT_FALSE(vek::VerifyJWT(token));
  // The source refers to a local variable and must be removed before that goes out of scope.
  vek::SetJWTKeySource({});
}

TEST(JwtClaims, OneReadingGivesWhatTheReadersGive) {
  const auto forged = [](std::string_view payload) {  // unsigned: the readers check only the form
    return vek::Base64UrlEncode(R"({"alg":"HS256"})") + "." + vek::Base64UrlEncode(payload) + ".AAAA";
  };
  // Besides two real tokens these are claims of the wrong type: a number as sub, a list as Ort, a
  // text as API, null, and a word as exp.
  const std::string tokens[] = {
      vek::CreateAccessToken("Müller", "Ort \"A\"", true, kKey),
      vek::CreateRefreshToken("u", "", kKey),
      forged(R"({"sub":7,"Ort":"x","API":true,"exp":5})"),
      forged(R"({"sub":"s","Ort":["x"],"API":"true"})"),
      forged(R"({"sub":null,"Ort":null,"exp":"soon"})"),
  };
  for (const std::string& token : tokens) {
    SCOPED_TRACE(token);
    const std::optional<vek::JWTClaims> claims = vek::ReadJWTClaims(token);
    ASSERT_TRUE(claims);
    EXPECT_EQ(claims->api, vek::GetJWTAPI(token));
    // The claim is held as a double, which represents seconds of this size exactly.
    EXPECT_EQ(claims->exp, static_cast<double>(vek::GetJWTExp(token)));
    // An empty optional stands for a claim whose reader throws. An absent claim is something else:
    // GetJWTOrt gives "" for the refresh token, so claims->ort has to hold an empty text there.
    const auto same = [](const std::optional<std::string>& claim, auto reader) {
      try {
        const std::string text = reader();
        return claim && *claim == text;
      } catch (const std::runtime_error&) {
        return !claim;
      }
    };
    EXPECT_TRUE(same(claims->sub, [&] { return vek::GetJWTSub(token); }));
    EXPECT_TRUE(same(claims->ort, [&] { return vek::GetJWTOrt(token); }));
  }
  // Where the whole token is unreadable, there is no result at all and no exception.
  for (const char* bad : {"", "nonsense", "a.b.c", "e30.bm90IGpzb24.AAAA"})
    EXPECT_FALSE(vek::ReadJWTClaims(bad)) << bad;
}

TEST_F(ClockFixture, AKeptTokenServesUnderItsKeyUntilItsExpiryOnly) {
  std::string key = kKey;
  vek::SetJWTKeySource([&key] { return key; });
  const std::string token = vek::CreateAccessToken("u", "r", true);
  const std::string other = vek::CreateAccessToken("v", "s", true);
  EXPECT_FALSE(vek::VerifiedJWTClaims(token));  // never kept
  ASSERT_TRUE(vek::VerifyJWT(token));
  // The order matters: ReadJWTClaims accepts forged signatures too, so a token may be kept only
  // after VerifyJWT has passed it.
  vek::KeepVerifiedJWT(token, *vek::ReadJWTClaims(token));
  ASSERT_TRUE(vek::VerifiedJWTClaims(token));
  EXPECT_EQ(*vek::VerifiedJWTClaims(token)->ort, "r");
  EXPECT_FALSE(vek::VerifiedJWTClaims(other));
  // The kept token is found by its complete text; one more character is a different token.
  EXPECT_FALSE(vek::VerifiedJWTClaims(token + "x"));

  key = "after a restart";  // a new key: the kept token no longer serves
  EXPECT_FALSE(vek::VerifiedJWTClaims(token));
  // With the old key back the token serves again: a lookup under another key refuses the entry but
  // does not drop it.
  key = kKey;
  fake.Advance(1800s);  // exp == now: still valid, as VerifyJWT has it
  EXPECT_TRUE(vek::VerifiedJWTClaims(token));
  fake.Advance(1s);
  EXPECT_FALSE(vek::VerifiedJWTClaims(token));
  EXPECT_FALSE(vek::VerifyJWT(token));
  // Kept on another thread only: not here.
  std::thread([&] {
    EXPECT_FALSE(vek::VerifiedJWTClaims(other));
  }).join();
  // The fixture restores only the clock; the key source, which refers to the local key, has to be
  // removed here.
  vek::SetJWTKeySource({});
}

TEST(JwtVerify, SignaturesUnderChangingKeysStayTheirOwn) {
  // The MAC of a thread is kept with its last key: switching back and forth
  // must sign with the key given each time.
  const std::string a = vek::CreateAccessToken("u", "r", true, kKey);
  // The same claims as in a, so the two tokens are told apart by their key.
  const std::string b = vek::CreateAccessToken("u", "r", true, "another key");
  // Each round changes the key in both directions, with a matching and a foreign token under
  // either key; the repetition also covers a key that returns after another was in use.
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(vek::VerifyJWT(a, kKey));
    EXPECT_FALSE(vek::VerifyJWT(a, "another key"));
    EXPECT_TRUE(vek::VerifyJWT(b, "another key"));
    EXPECT_FALSE(vek::VerifyJWT(b, kKey));
  }
  EXPECT_NE(a, b);
}

}  // namespace
