// Base64 in its three readings: strict (enciphered texts, tokens), tolerant
// (symbol references) and URL (web tokens), against RFC 4648's vectors and
// the texts each reading must refuse.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base64.h"

namespace {

using vek::base64::DecodeLenient;
using vek::base64::DecodeStrict;
using vek::base64::DecodeUrl;

TEST(Base64, RfcVectorsBothWays) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(vek::base64::Encode(plain), encoded);
    EXPECT_EQ(DecodeStrict(encoded), plain) << encoded;
    EXPECT_EQ(DecodeLenient(encoded), plain) << encoded;
    std::string url = encoded;
    while (!url.empty() && url.back() == '=') url.pop_back();
    EXPECT_EQ(vek::base64::EncodeUrl(plain), url);
    EXPECT_EQ(DecodeUrl(url), plain) << url;
  }
  const std::string all("\xfb\xff\xbf\x00\x3e", 5);
  EXPECT_EQ(vek::base64::Encode(all), "+/+/AD4=");
  EXPECT_EQ(vek::base64::EncodeUrl(all), "-_-_AD4");
}

TEST(Base64, EachReadingRefusesWhatItMust) {
  struct Case {
    const char* text;
    bool strict, lenient, url;
  };
  const Case cases[] = {
      {"Zm8", false, true, true},          // no padding
      {"Zm9v\r\nYmFy", false, true, false},  // line break
      {"Zg==Zg==", false, false, false},   // text after the padding
      {"Z===", false, false, false},
      {"Zm=v", false, false, false},
      {"Z", false, false, false},          // a single character in a group
      {"Zm9v!", false, false, false},
      {"-_8", false, false, true},         // URL alphabet
      {"+/8=", true, true, false},
      {"Zh", false, true, false},          // unused bits not zero
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeStrict(c.text).has_value(), c.strict) << c.text;
    EXPECT_EQ(DecodeLenient(c.text).has_value(), c.lenient) << c.text;
    EXPECT_EQ(DecodeUrl(c.text).has_value(), c.url) << c.text;
  }
}

}  // namespace
