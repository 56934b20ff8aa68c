// The tactical signs of the board's casualty lines: each stored text is
// "VEKTZ_" + the standard Base64 of its person element (a start tag without
// closing slash).
#include <gtest/gtest.h>

#include <string>

#include "operations/manv.h"
#include "platform/base64.h"

namespace {

TEST(ManvSigns, EachSignIsTheBase64OfItsPersonElement) {
  for (const auto& line : vek::kManvSchaeden) {
    SCOPED_TRACE(std::string(line.text));
    EXPECT_EQ(std::string(line.sign), "VEKTZ_" + vek::base64::Encode(line.description));
    const auto decoded = vek::base64::DecodeStrict(line.sign.substr(6));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->rfind("<person schaden=\"person", 0), 0u);
    EXPECT_EQ(decoded->back(), '>');
    EXPECT_EQ(decoded->find("/>"), std::string::npos);  // a start tag without closing slash
  }
}

}  // namespace
