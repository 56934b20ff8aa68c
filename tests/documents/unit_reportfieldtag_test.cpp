// Field tags of the protocol template engine: the column and options read
// from a tag, the width a field is fitted to, and its limit.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "documents/reportengine_fieldtag.h"
#include "documents/reportengine_scan.h"

namespace {

using vek::protokoll::FitLength;
using vek::protokoll::ReadFieldTag;

TEST(ReportFieldTag, ColumnAndOptions) {
  struct Case {
    std::string tag, column, defaultText, trueText, falseText;
    long long length;
    bool boolean;
  };
  const Case cases[] = {
      {"<%ORT%>", "ORT", "", "Ja", "Nein", 0, false},
      {"<%N|DEFAULT=--|LENGTH=4%>", "N", "--", "Ja", "Nein", 4, false},
      {"<%TX|LENGTH=2|LENGTH=4%>", "TX", "", "Ja", "Nein", 2, false},  // the first one counts: read last
      {"<%N|a|b%>", "N", "", "a", "b", 0, true},
      {"<%N|unbekannt%>", "N", "unbekannt", "Ja", "Nein", 0, false},
      {"<%TX|length=100000%>", "TX", "", "Ja", "Nein", 100000, false},
  };
  for (const Case& c : cases) {
    const auto field = ReadFieldTag(c.tag);
    EXPECT_EQ(field.column, c.column) << c.tag;
    EXPECT_EQ(field.options.defaultText, c.defaultText) << c.tag;
    EXPECT_EQ(field.options.trueText, c.trueText) << c.tag;
    EXPECT_EQ(field.options.falseText, c.falseText) << c.tag;
    EXPECT_EQ(field.options.length, c.length) << c.tag;
    EXPECT_EQ(field.options.boolean, c.boolean) << c.tag;
  }
}

TEST(ReportFieldTag, WidthsBeyondTheLimitAreRefused) {
  for (const std::string tag : {"<%TX|LENGTH=100001%>", "<%TX|LENGTH=5555555555%>"})
    EXPECT_THROW(ReadFieldTag(tag), std::runtime_error) << tag;
  EXPECT_THROW(ReadFieldTag("<%TX|LENGTH=x%>"), std::invalid_argument);
  // The template the fuzzer found: a width of 5.5 billion blanks, hidden in
  // a longer option text. The engine's road (scan, read, fit) refuses it.
  std::ifstream in(VEK_SOURCE_DIR "/tests/documents/fixtures/fuzz/protocol_template_length.bin", std::ios::binary);
  const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(input.size(), 1u);
  const auto fill = [](const std::string& tag) {
    const auto field = ReadFieldTag(tag);
    return FitLength(field.column, field.options.length);
  };
  EXPECT_THROW(vek::protokoll::ScanTags(input.substr(1), fill), std::runtime_error);
}

TEST(ReportFieldTag, FitLengthCutsAndPadsByCharacters) {
  EXPECT_EQ(FitLength("Straße", 4), "Stra");
  EXPECT_EQ(FitLength("Öl", 4), "Öl  ");
  EXPECT_EQ(FitLength("abc", 0), "abc");
  EXPECT_EQ(FitLength("abc", -2), "abc");
}

}  // namespace
