// What every handler uses: the telegram builder, the strict whole-number
// reader for operation numbers and IDs from requests, and the values a
// handler sets for the form save.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/db_helpers.h"
#include "core/handlervalues.h"
#include "core/params.h"
#include "core/saveform.h"
#include "core/telegramtext.h"
#include "core/wholenumber.h"

namespace {

TEST(TelegramText, FieldsJoinedAndRequestValuesCleaned) {
  struct Case {
    std::string value;
    std::string field;
  } cases[] = {
      {"12", "12"},
      {"5|X", "5X"},                                  // no field of its own
      {"7\x03\x02" "EINSATZ|NEW|9", "7EINSATZNEW9"},  // no frame end or start
      {"a\r\nb\tc\x7f" "d", "abcd"},
      {"M\xC2\x85" "X", "MX"},                        // C1 control NEL
      {"Stra\xC3\x9F" "e \xC3\xA4", "Stra\xC3\x9F" "e \xC3\xA4"},  // UTF-8 letters stay
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vek::TelegramField(c.value), c.field) << c.value;
    EXPECT_EQ(vek::BuildTelegram({"EINSATZ", "UPDATE", c.value}), "EINSATZ|UPDATE|" + c.field);
  }
  EXPECT_EQ(vek::BuildTelegram({"EINSATZ", "UPDATE", "4", "ABSCHL"}), "EINSATZ|UPDATE|4|ABSCHL");
  EXPECT_EQ(vek::BuildTelegram({"UPDATE", "CHECKLIST", "-1"}), "UPDATE|CHECKLIST|-1");
}

// The telegram reader takes a field that begins with a double quote as
// quoted; the builder writes such a value so that every field stays one and
// reads back as the value (less the characters a field never holds).
TEST(TelegramText, EveryValueReadsBackAsOneField) {
  struct Case {
    std::string value;
    std::string read;  // what the field reads back as
  } cases[] = {
      {"\"Q", "\"Q"},
      {"\"", "\""},
      {"\"\"", "\"\""},
      {"\"\"\"", "\"\"\""},
      {"\"a\"", "\"a\""},
      {"\"a\"b", "\"a\"b"},
      {"\"a|b\"", "\"ab\""},
      {"|\"x", "\"x"},                   // the bar goes, the quote leads
      {"\x02\"Q\x03", "\"Q"},
      {"a\"b", "a\"b"},                  // a quote inside stays as it is
      {"x\"", "x\""},
      {"\" ", "\" "},
      {"\"\xC3\xA4\"", "\"\xC3\xA4\""},
      {"", ""},
      {"RTW 1", "RTW 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(vek::TelegramValue(c.value), c.read);
    const std::pair<std::string, std::vector<std::string>> built[] = {
        {vek::BuildTelegram({"EM", c.value, "3", "API"}), {"EM", c.read, "3", "API"}},
        {vek::BuildTelegram({"EM", "3", c.value}), {"EM", "3", c.read}},
        {vek::BuildTelegram({c.value, c.value}), {c.read, c.read}},
    };
    for (const auto& [telegram, fields] : built) EXPECT_EQ(vek::SplitText(telegram, '|'), fields) << telegram;
  }
  // Only a leading quote makes a quoted field; other values go as they are.
  EXPECT_EQ(vek::BuildTelegram({"EM", "\"Q", "3"}), "EM|\"\"\"Q\"|3");
  EXPECT_EQ(vek::BuildTelegram({"EM", "a\"b", "3"}), "EM|a\"b|3");
  EXPECT_TRUE(vek::IsTelegramValue("\"Q"));
  EXPECT_FALSE(vek::IsTelegramValue("Q|1"));
  EXPECT_FALSE(vek::IsTelegramValue("Q\t1"));
}

TEST(WholeNumber, OnlySignAndDigits) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"5", 5},         {"-12", -12},     {"+3", 3},      {"0007", 7},
      {"5|X", {}},      {" 5", {}},       {"5 ", {}},     {"5.0", {}},
      {"", {}},         {"-", {}},        {"0x10", {}},   {"1e3", {}},
      {"9223372036854775807", INT64_MAX}, {"9223372036854775808", {}},
      {"-9223372036854775808", INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vek::ParseWholeNumber(c.text), c.value) << c.text;
    if (c.value) {
      EXPECT_EQ(vek::WholeNumberOrRaise(c.text), *c.value);
    } else {
      try {
        vek::WholeNumberOrRaise(c.text);
        ADD_FAILURE() << c.text;
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "'" + std::string(c.text) + "' ist kein gültiger Integerwert");
      }
    }
  }
}

TEST(HandlerValues, WinInTheSaveAndReachThePage) {
  vek::http::HttpRequest request("POST", "/service.html",
                                 {{"Content-Type", "application/x-www-form-urlencoded"}},
                                 "fieldLASTCHANGE_USER=mallory&keyvalue=99&fieldORT=A", "127.0.0.1",
                                 1, false);
  vek::SaveOptions options;
  vek::SetHandlerKey(request, options, "12");
  vek::SetHandlerField(request, options, "LASTCHANGE_USER", "first");
  vek::SetHandlerField(request, options, "lastchange_user", "an\r\nna");
  ASSERT_TRUE(options.keyValue);
  EXPECT_EQ(*options.keyValue, "12");
  ASSERT_EQ(options.fixed.size(), 1u);
  EXPECT_EQ(options.fixed[0].second.text(), "an\r\nna");
  // The appended lines stay single lines after the client's.
  const std::string& p = request.params();
  EXPECT_NE(p.find("keyvalue=12\r\n"), std::string::npos);
  EXPECT_NE(p.find("fieldlastchange_user=anna\r\n"), std::string::npos);
  EXPECT_LT(p.find("keyvalue=99"), p.find("keyvalue=12"));
}

TEST(HandlerValues, SystemColumnsDroppedFromTheForm) {
  // A line break inside a value starts a line for the form save, so it
  // starts one here too.
  vek::http::HttpRequest request(
      "POST", "/service.html", {{"Content-Type", "application/x-www-form-urlencoded"}},
      "fieldMELDUNG=a%0AfieldEROEFF_BENUTZER=x&FIELDeroeff_benutzer=y&fdateLASTCHANGE=1.1.2020"
      "&fieldORT=B&eroeff_benutzer=z",
      "127.0.0.1", 1, false);
  vek::DropClientFields(request, {"EROEFF_BENUTZER", "LASTCHANGE"});
  const auto lines = vek::FieldLines(request.params());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].column, "MELDUNG");
  EXPECT_EQ(lines[1].column, "ORT");
  EXPECT_EQ(vek::GetParam("eroeff_benutzer", request), "z");
}

}  // namespace
