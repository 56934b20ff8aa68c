// JSON helpers: escaping, pair builders, the document model and the path
// getters, on the texts other systems exchange with the service.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <limits>
#include <string>

#include "core/json.h"
#include "platform/clock.h"
#include "support/calendar.h"
#include "support/scopedenv.h"
#include "support/skip.h"

namespace vek {
namespace {

using vektest::Tm;

// Compares only the six date and time fields. tm_wday, tm_yday and tm_isdst are left out, so a
// difference there goes unnoticed; the weekday has its own checks in UnixSecondsBothWays.
void ExpectSameTm(const std::tm& a, const std::tm& b) {
  EXPECT_EQ(a.tm_year, b.tm_year);
  EXPECT_EQ(a.tm_mon, b.tm_mon);
  EXPECT_EQ(a.tm_mday, b.tm_mday);
  EXPECT_EQ(a.tm_hour, b.tm_hour);
  EXPECT_EQ(a.tm_min, b.tm_min);
  EXPECT_EQ(a.tm_sec, b.tm_sec);
}

// Both texts are C strings and end at the first zero byte, so a case that holds one needs
// std::string with an explicit length, as in RefusesMalformedText.
struct TextCase {
  const char* in;
  const char* out;
};

// Escaping has to look at each input character once. The three characters \/" become the six
// \\\/\" because a backslash written for the slash or the quote is not itself escaped again.
TEST(JsonEscape, ReplacesTheTenCharactersOnce) {
  const TextCase cases[] = {
      {"a\\b", "a\\\\b"},
      {"x/y", "x\\/y"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"\\/\"", "\\\\\\/\\\""},  // each input character once, no double escaping
      {"l1\nl2", "l1\\nl2"},
      {"\b\f\r\t", "\\b\\f\\r\\t"},
      {"<b>fett</b>", "&lt;b&gt;fett&lt;\\/b&gt;"},
      {"\x01 \x1f", "\x01 \x1f"},  // other control characters stay
      {"Grüße €", "Grüße €"},     // beyond ASCII stays
      {"", ""},
      // Bytes that are not UTF-8 (a stored lone surrogate, a stray byte, a
      // cut sequence) become U+FFFD, so the document stays UTF-8.
      // (the surrogate's three bytes are no valid start: one U+FFFD each)
      {"a\xED\xB8\x80" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
      {"\xFF<", "\xEF\xBF\xBD&lt;"},
      {"Gr\xC3", "Gr\xEF\xBF\xBD"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(JSONEscape(c.in), c.out) << c.in;
}

// The replacements run one after the other over the whole text, so their order shows in the
// result: two backslashes and an n first shrink to \n, which then turns into a line feed. A single
// left-to-right pass would give a backslash and an n instead.
TEST(JsonUnescape, ReversesInOrder) {
  const TextCase cases[] = {
      {"&lt;b&gt;", "<b>"},
      {"\\\\n", "\n"},  // two backslashes merge first, then \n is a line feed
      {"x\\/y", "x/y"},
      {"\\\"q\\\"", "\"q\""},
      {"\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
      {"\\\\\\\\", "\\\\"},  // four backslashes become two
      {"\\\\\\", "\\\\"},    // three: the first pair merges, the third stays
      {"no escapes", "no escapes"},
      {"&amp;lt;", "&amp;lt;"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(JSONUnescape(c.in), c.out) << c.in;
}

// A pair is only the member text, with one space after the colon and neither comma nor braces; the
// caller adds those, as the round trip test at the end does.
TEST(JsonPairs, BuildTheMemberTexts) {
  EXPECT_EQ(JSONPairString("A", "x\"y"), "\"A\": \"x\\\"y\"");
  EXPECT_EQ(JSONPairString("text", "<i>"), "\"text\": \"&lt;i&gt;\"");
  EXPECT_EQ(JSONPairString("leer", ""), "\"leer\": \"\"");
  EXPECT_EQ(JSONPairInt("ID", 5), "\"ID\": 5");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, so its
  // negation would have a wider type.
  EXPECT_EQ(JSONPairInt("ID", -2147483647 - 1), "\"ID\": -2147483648");
  EXPECT_EQ(JSONPairDateTime("time", Tm(2024, 1, 1, 8, 5, 9)), "\"time\": 1704096309");
  // One second before the epoch is the ordinary value -1, not an error mark as it is with mktime.
  EXPECT_EQ(JSONPairDateTime("time", Tm(1969, 12, 31, 23, 59, 59)), "\"time\": -1");
}

// The German locale has a decimal comma, and number formatting that follows the locale would write
// 7,5, which is not a JSON number.
TEST(JsonPairs, FloatUsesPointUnderAGermanLocale) {
  // Copied into a string because a later setlocale call may overwrite the text behind the returned
  // pointer.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {7.5, "7.5"},
      {50, "50"},
      {-13.404954, "-13.404954"},
      {52.520008, "52.520008"},
      {0.1, "0.1"},
      {1234567.125, "1234567.125"},
      {1.0 / 3.0, "0.333333333333333"},  // 15 significant digits
      {0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONPairFloat("X", c.v), std::string("\"X\": ") + c.text) << c.v;
  // JSON has no notation for NaN or infinity, so both are written as null and the document stays
  // readable.
  EXPECT_EQ(JSONPairFloat("X", std::numeric_limits<double>::quiet_NaN()), "\"X\": null");
  EXPECT_EQ(JSONPairFloat("X", std::numeric_limits<double>::infinity()), "\"X\": null");
  // The locale belongs to the whole process, so it is put back before the skip; otherwise later
  // tests would run with the decimal comma. The checks above are EXPECTs, so a failed one still
  // gets here.
  std::setlocale(LC_ALL, before.c_str());
  if (!german) VEK_SKIP("locale de_DE.UTF-8 not installed; checked in the C locale only");
}

// The table covers the calendar's edges. 1900 was no leap year: 1 March lies 59 days after 1
// January, at day -25508, and times 86400 that is -2203891200. 2000 was one, so its 29 February
// exists.
TEST(JsonTime, UnixSecondsBothWays) {
  const struct {
    std::tm t;
    long long secs;
  } cases[] = {
      {Tm(1970, 1, 1), 0},
      {Tm(2024, 1, 1, 8, 5, 9), 1704096309},
      {Tm(2024, 2, 29, 23, 59, 59), 1709251199},
      {Tm(1969, 12, 31, 23, 59, 59), -1},
      {Tm(1900, 3, 1), -2203891200},
      {Tm(2000, 2, 29, 12), 951825600},
      {Tm(1, 1, 1), -62135596800},
      {Tm(9999, 12, 31, 23, 59, 59), 253402300799},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToUnix(c.t), c.secs);
    std::optional<std::tm> back = UnixToDateTime(c.secs);
    // Ends the test here if there is no value, since the next line dereferences the optional.
    ASSERT_TRUE(back) << c.secs;
    ExpectSameTm(*back, c.t);
  }
  EXPECT_EQ(UnixToDateTime(0)->tm_wday, 4);  // a Thursday
  // One day before the epoch is a Wednesday. A day count below zero must still lead to a weekday
  // from 0 to 6.
  EXPECT_EQ(UnixToDateTime(-86400)->tm_wday, 3);
  // The range ends exactly at the first second of year 1 and the last second of year 9999; one
  // second beyond either end gives no value.
  EXPECT_FALSE(UnixToDateTime(-62135596801));
  EXPECT_FALSE(UnixToDateTime(253402300800));
  // A day past the end of the month carries over: 32 January counts as 1 February.
  EXPECT_EQ(DateTimeToUnixText(Tm(2024, 1, 32)), DateTimeToUnixText(Tm(2024, 2, 1)));
}

// The tm fields are taken as they stand, without the process time zone or the daylight saving
// flag. Noon on 1 July 2024 is 1719835200; read as New York summer time it would come out four
// hours, or 14400 seconds, later.
TEST(JsonTime, NoTimeZoneShift) {
  {
    vektest::ScopedEnv tz("TZ", "America/New_York");
    tzset();
    std::tm summer = Tm(2024, 7, 1, 12);
    summer.tm_isdst = 1;
    EXPECT_EQ(DateTimeToUnix(summer), 1719835200);
    EXPECT_EQ(UnixToDateTime(1719835200)->tm_hour, 12);
  }
  // Stands after the block so that tz has gone out of scope; the C library then rereads TZ and
  // does not go on using New York.
  tzset();
}

// Numbers are kept as the text they were written in, so 1.50 keeps its zero, -0 its sign, and a
// 30-digit number all its digits. A trip through double would lose these.
TEST(JsonModel, KeepsOrderDuplicatesAndNumberText) {
  std::optional<JsonValue> v =
      ParseJson(R"({ "b": 1.50, "a": "5", "b": -0, "big": 123456789012345678901234567890, "e": 1E+2, "f": 2.5e-3 })");
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->IsObject());
  const auto& m = v->members();
  ASSERT_EQ(m.size(), 6u);
  EXPECT_EQ(m[0].name, "b");
  EXPECT_EQ(m[1].name, "a");
  EXPECT_EQ(m[2].name, "b");
  EXPECT_TRUE(m[0].value.IsNumber());
  EXPECT_EQ(m[0].value.text(), "1.50");
  EXPECT_TRUE(m[1].value.IsString());
  EXPECT_EQ(m[1].value.text(), "5");
  EXPECT_EQ(m[2].value.text(), "-0");
  EXPECT_EQ(m[3].value.text(), "123456789012345678901234567890");
  EXPECT_EQ(m[4].value.text(), "1E+2");
  EXPECT_EQ(m[5].value.text(), "2.5e-3");
  // Both members named b stay in the list and in the output, but a lookup by name stops at the
  // first.
  EXPECT_EQ(v->Member("b")->text(), "1.50");  // the first of two
  EXPECT_EQ(v->ToJson(), R"({"b":1.50,"a":"5","b":-0,"big":123456789012345678901234567890,"e":1E+2,"f":2.5e-3})");
}

// Any well-formed JSON is read: a number beyond the range of a double keeps
// its text like every other number.
TEST(JsonModel, NumbersBeyondTheDoubleRangeKeepTheirText) {
  // 400 nines exceed the largest double, about 1.8e308, without any exponent, so a check that
  // looks only at exponents would miss them.
  const std::string digits(400, '9');
  const std::string numbers[] = {"0e400", "1e400", digits, "-" + digits + ".5E+999", "2e-999999999999", "1.5",
                                 "0", "-0.0e0"};
  std::string array = "[";
  // A size of 1 means that only the opening bracket is there, so the first number gets no comma
  // before it.
  for (const std::string& n : numbers) array += (array.size() > 1 ? ", " : "") + n;
  array += "]";
  std::string error;
  std::optional<JsonValue> v = ParseJson(array, &error);
  ASSERT_TRUE(v) << error;
  ASSERT_EQ(v->elements().size(), std::size(numbers));
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    EXPECT_TRUE(v->elements()[i].IsNumber()) << numbers[i];
    EXPECT_EQ(v->elements()[i].text(), numbers[i]);
  }
  // Strings and member names that look like numbers stay strings; the
  // numbers around them keep their places.
  v = ParseJson(R"({"1e400": "9e999", "a": [1e400, "\"2e400", 3], "b": 4E400})");
  ASSERT_TRUE(v);
  // The escaped quote before 2e400 does not end its string. Code that took it for the end would
  // treat 2e400 as a number and lose the quoting.
  EXPECT_EQ(v->ToJson(), R"({"1e400":"9e999","a":[1e400,"\"2e400",3],"b":4E400})");
  EXPECT_EQ(JSONGetString(R"({"a": 1e400})", "a"), "1e400");
  EXPECT_EQ(JSONGetFloat(R"({"a": 1e400})", "a"), 0.0);  // no double holds it
  // Malformed text around such a number is refused where it was before.
  for (const std::string& bad : {std::string("[1e400,]"), std::string("[1e400 2]"), std::string("[01e400]"),
                                 std::string("[1e400") , "[" + digits + "x]"}) {
    error.clear();
    EXPECT_FALSE(ParseJson(bad, &error)) << bad;
    // The message must name the real mistake in the text, not the size of the number next to it.
    EXPECT_EQ(error.find("too big"), std::string::npos) << bad << ": " << error;
  }
  // The reason and its position are those of a number of the same length.
  std::string big, plain;
  // 1e400 and 0.000 are both five characters long, so the stray x is the ninth character in both
  // texts and the two messages must match, position included.
  ParseJson("[1e400, x]", &big);
  ParseJson("[0.000, x]", &plain);
  EXPECT_EQ(big, plain);
  // Without this check, two empty messages would also count as equal.
  EXPECT_NE(big.find("(Position"), std::string::npos) << big;
}

TEST(JsonModel, StringsAreDecodedAndWrittenCompact) {
  std::optional<JsonValue> v = ParseJson(R"([ "a\u00e4\ud83d\ude00", "x\/y\\z\"\n\t", true, false, null, {}, [] ])");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->elements().size(), 7u);
  EXPECT_EQ(v->elements()[0].text(), "aä\xF0\x9F\x98\x80");
  EXPECT_EQ(v->elements()[1].text(), "x/y\\z\"\n\t");
  EXPECT_EQ(v->elements()[2].ValueText(), "true");
  EXPECT_EQ(v->elements()[3].ValueText(), "false");
  EXPECT_EQ(v->elements()[4].ValueText(), "null");
  EXPECT_EQ(v->elements()[5].ValueText(), "");
  EXPECT_EQ(v->ToJson(), "[\"aä\xF0\x9F\x98\x80\",\"x\\/y\\\\z\\\"\\n\\t\",true,false,null,{},[]]");
}

// The case with the zero byte needs its length of 7; built from the bare literal, the string would
// end after [1] and be valid. Anything after the first value, such as the 2 in "1 2", makes the
// whole text malformed.
TEST(JsonModel, RefusesMalformedText) {
  const std::string cases[] = {
      "",       "   ",      "{",          "[1,]",         "{\"a\":1,}",   "01",      "1 2",
      "{'a':1}", "[1]x",    "nul",        "\"a\nb\"",     "\"\xff\"",     "{\"a\"}", "[1,2",
      "\"\\x\"", "NaN",     "// c\n1",    std::string("[1]\0[2]", 7),   "\"\\ud800\"",
  };
  for (const std::string& c : cases) {
    // Declared anew for each case, so that a message left from the case before cannot satisfy the
    // check below.
    std::string error;
    EXPECT_FALSE(ParseJson(c, &error)) << c;
    EXPECT_FALSE(error.empty()) << c;
  }
}

TEST(JsonModel, RefusesLoneSurrogates) {
  // A surrogate escape without its partner would become bytes that are not
  // UTF-8: in a value, a member name, raw in the text, deep inside.
  const std::string cases[] = {
      R"("\ude00")",       R"("a\udfff b")",    R"({"\udc00": 1})",  R"("\ud800")",
      R"("\ud800\u0041")", R"("\ude00\ud83d")", "\"\xED\xA0\x80\"", R"({"a": [1, {"b": "x\udbff"}]})",
  };
  for (const std::string& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseJson(c, &error)) << c;
    EXPECT_FALSE(error.empty()) << c;
    // A refused document yields nothing at all: the last case does have a member a, yet the result
    // is empty because the fault deep inside it spoils the whole text.
    EXPECT_EQ(JSONGetString(c, "a"), "") << c;
  }
  std::string error;
  ParseJson(R"({"ok": "a", "bad": "\ude00"})", &error);
  EXPECT_NE(error.find("surrogate"), std::string::npos) << error;
  // The pair itself stays welcome, and so do the characters on both sides
  // of the surrogate range.
  EXPECT_EQ(ParseJson(R"("\ud83d\ude00\ud7ff\ue000")")->text(), "\xF0\x9F\x98\x80\xED\x9F\xBF\xEE\x80\x80");
}

// The limit is inclusive: exactly kMaxJsonDepth open brackets are read, one more is refused with a
// message of its own.
TEST(JsonModel, NestingIsLimited) {
  const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(ParseJson(ok));
  const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  std::string error;
  EXPECT_FALSE(ParseJson(deep, &error));
  EXPECT_NE(error.find("verschachtelt"), std::string::npos) << error;
  // Far deeper input fails cleanly instead of exhausting the stack.
  EXPECT_FALSE(ParseJson(std::string(200000, '[')));
  EXPECT_EQ(JSONGetString(std::string(200000, '['), "0"), "");
}

// An expected value of "" stands for several outcomes: no such member or index, a null, or a text
// that is not JSON.
struct PathCase {
  const char* json;
  const char* path;
  const char* value;
};

// The path is split at each dot; a step names a member of an object or, counted from 0, an element
// of an array, so units.1.callsign reads the second unit. Objects and arrays come back as compact
// JSON. Quotes and line breaks in a string stay escaped, so a caller who wants the plain text
// passes the result through JSONUnescape.
TEST(JsonGetString, PathTable) {
  const PathCase cases[] = {
      {R"({"a":"x/y"})", "a", "x/y"},
      {R"({"a":"x\/y"})", "a", "x/y"},
      {R"({"a":"x\"y"})", "a", "x\\\"y"},            // the quote stays escaped
      {R"({"a":"l1\nl2"})", "a", "l1\\nl2"},          // a line break stays backslash-n
      {R"({"a":"c:\\temp"})", "a", "c:\\temp"},       // an escaped backslash is one
      {R"({"a":null})", "a", ""},
      {R"({"a":"null"})", "a", ""},
      {R"({"b":1})", "a", ""},
      {R"({"n":1.50})", "n", "1.50"},
      {R"({"t":true,"f":false})", "t", "true"},
      {R"({"t":true,"f":false})", "f", "false"},
      {R"({"units":[{"callsign":"A"},{"callsign":"B"}]})", "units.1.callsign", "B"},
      {R"({"units":[{"callsign":"A"}]})", "units.1.callsign", ""},
      {R"({"units":[{"callsign":"A"}]})", "units.x", ""},
      {R"({"units":[{"callsign":"A"}]})", "units.-1", ""},
      {R"([{"RUFNAME":"Florian 1"}])", "0.RUFNAME", "Florian 1"},
      {R"({"basicData":{"officerInCharge":{"name":"Maier"}}})", "basicData.officerInCharge.name", "Maier"},
      {R"({"a":5})", "a.b", "5"},                     // the path may run past a plain value
      {R"({"a":5})", "a.b.c", "5"},
      {R"({"a":{"b":1, "c":[1, "x y"]}})", "a", R"({"b":1,"c":[1,"x y"]})"},
      {R"({"a":[]})", "a", "[]"},
      {"{ \"a\" :\r\n { \"b\" : \"x  y\" } }", "a.b", "x  y"},
      {R"({"a":1,"a":2})", "a", "1"},
      {R"({"":7})", "", "7"},
      {R"({"a.b":1,"a":{"b":2}})", "a.b", "2"},       // no quoting: "." always splits
      {R"({"A":1})", "a", ""},                        // names compare exactly
      {R"("just text")", "anything", "just text"},
      {R"(42)", "", "42"},
      {"not json", "a", ""},
      {R"({"a":)", "a", ""},
      {"", "", ""},
  };
  for (const PathCase& c : cases) EXPECT_EQ(JSONGetString(c.json, c.path), c.value) << c.json << " @ " << c.path;
}

// Unlike JSONGetString, this keeps the JSON form: a string found by the path has its quotes and
// escaped slash, and null reads as null, so it can be told from a missing element, which gives "".
TEST(JsonPath, GivesTheJsonTextOfTheValue) {
  EXPECT_EQ(JSONPath(R"({"a":"x/y"})", "a"), "\"x\\/y\"");
  EXPECT_EQ(JSONPath(R"({"a":{"b":[1,2.0]}})", "a"), R"({"b":[1,2.0]})");
  EXPECT_EQ(JSONPath(R"({"a":null})", "a"), "null");
  EXPECT_EQ(JSONPath(R"("a\"b")", "x"), "ab");  // a plain value loses every quotation mark
  EXPECT_EQ(JSONPath(R"([10,20])", "1"), "20");
  EXPECT_EQ(JSONPath(R"([10,20])", "2"), "");
}

// The fallback is 0, so a caller cannot tell a stored 0 from a missing or unreadable value. Quoted
// numbers are read like bare ones.
TEST(JsonGetNumbers, ReadOrFallBack) {
  EXPECT_EQ(JSONGetInt(R"({"n":42})", "n"), 42);
  EXPECT_EQ(JSONGetInt(R"({"n":"17"})", "n"), 17);
  EXPECT_EQ(JSONGetInt(R"({"n":-5})", "n"), -5);
  EXPECT_EQ(JSONGetInt(R"({"n":3.0})", "n"), 0);
  EXPECT_EQ(JSONGetInt(R"({"n":"abc"})", "n"), 0);
  // One above the largest 32-bit int falls back to 0 and does not wrap round to a negative number;
  // the smallest int, next, still fits.
  EXPECT_EQ(JSONGetInt(R"({"n":2147483648})", "n"), 0);
  EXPECT_EQ(JSONGetInt(R"({"n":-2147483648})", "n"), -2147483647 - 1);
  EXPECT_EQ(JSONGetInt(R"({})", "n"), 0);

  EXPECT_DOUBLE_EQ(JSONGetFloat(R"({"x":50.123})", "x"), 50.123);
  EXPECT_DOUBLE_EQ(JSONGetFloat(R"({"x":"7.25"})", "x"), 7.25);
  EXPECT_DOUBLE_EQ(JSONGetFloat(R"({"x":-1e3})", "x"), -1000);
  EXPECT_DOUBLE_EQ(JSONGetFloat(R"({"x":12})", "x"), 12);
  // The whole text must be a plain decimal number. strtod alone would take inf and 0x1p3, which is
  // 8, and in the C locale would read 7,25 as 7 and stop at the comma.
  const char* bad[] = {R"({"x":"abc"})", R"({"x":"7,25"})", R"({"x":"inf"})", R"({"x":"0x1p3"})",
                       R"({"x":""})", R"({"x":"+"})", R"({})"};
  for (const char* b : bad) EXPECT_EQ(JSONGetFloat(b, "x"), 0) << b;
}

TEST(JsonGetDateTime, UnixSecondsOrNow) {
  ExpectSameTm(JSONGetDateTime(R"({"t":0})", "t"), Tm(1970, 1, 1));
  ExpectSameTm(JSONGetDateTime(R"({"t":"1704096309"})", "t"), Tm(2024, 1, 1, 8, 5, 9));
  ExpectSameTm(JSONGetDateTime(R"({"t":-1})", "t"), Tm(1969, 12, 31, 23, 59, 59));

  // A fixed clock makes the fallback exact; with the real one the second could change between the
  // call and the comparison.
  clock::FakeClock fake(clock::TimePoint{} + std::chrono::seconds(1700000000));
  clock::SetNowForTests(fake.fn());
  // The fallback is the local time, whereas seconds read from the document are converted without a
  // time zone shift.
  const std::tm now = clock::LocalTime(fake.now());
  ExpectSameTm(JSONGetDateTime(R"({"t":"abc"})", "t"), now);
  ExpectSameTm(JSONGetDateTime(R"({"t":1.5})", "t"), now);
  ExpectSameTm(JSONGetDateTime(R"({})", "t"), now);
  ExpectSameTm(JSONGetDateTime(R"({"t":99999999999999})", "t"), now);  // beyond the year 9999
  // Takes the fake's function out again before fake goes out of scope, so that later tests do not
  // run on its time.
  clock::SetNowForTests({});
}

// Elements of any kind count, and only the addressed array's own ones. An empty array, an object,
// a string that looks like an array, a missing member and malformed text all give 0.
TEST(JsonGetArrayCount, CountsOnlyArrays) {
  EXPECT_EQ(JSONGetArrayCount(R"({"units":[{"a":1},{"a":2},3]})", "units"), 3);
  EXPECT_EQ(JSONGetArrayCount(R"({"a":{"b":[1, 2]}})", "a.b"), 2);
  EXPECT_EQ(JSONGetArrayCount(R"([[1],[1,2,3,4]])", "1"), 4);
  EXPECT_EQ(JSONGetArrayCount(R"({"a":[]})", "a"), 0);
  EXPECT_EQ(JSONGetArrayCount(R"({"a":{"b":1}})", "a"), 0);
  EXPECT_EQ(JSONGetArrayCount(R"({"a":"[1,2]x"})", "a"), 0);
  EXPECT_EQ(JSONGetArrayCount(R"({})", "a"), 0);
  EXPECT_EQ(JSONGetArrayCount("nope", "a"), 0);
}

// These readers take a value that is already parsed, and their path writes an index in brackets:
// arr[0].x, not arr.0.x. The elements of an array are joined with a comma and a space, an object
// gives "", and a path that is malformed or leads nowhere gives the default. A null reads as the
// word null here, where JSONGetString gives "".
TEST(JsonValueReaders, WorkOnAParsedValue) {
  std::optional<JsonValue> v = ParseJson(
      R"({"Typ":"EINSATZ","Art":"ACK","Enr":"12","Nr":7,"F":3.0,"list":["a","b"],"n":null,)"
      R"("o":{"x":1},"arr":[{"x":[1,"zwei",null]}],"e":[]})");
  ASSERT_TRUE(v);
  const struct {
    const char* path;
    const char* text;
  } texts[] = {
      {"Typ", "EINSATZ"}, {"list", "a, b"},      {"n", "null"}, {"o.x", "1"},          {"o", ""},
      {"arr[0].x", "1, zwei, null"}, {"e", ""},  {"F", "3.0"},  {"missing", "dflt"},   {"arr[1]", "dflt"},
      {"o.y", "dflt"},    {"o..x", "dflt"},       {"list[", "dflt"}, {"typ", "dflt"},
  };
  for (const auto& c : texts) EXPECT_EQ(JSONValueText(&*v, c.path, "dflt"), c.text) << c.path;
  EXPECT_EQ(JSONValueText(nullptr, "Typ", "dflt"), "dflt");
  EXPECT_EQ(JSONValueText(&*v, "", "dflt"), "");  // the object itself

  // A string of digits counts as a number. The fallback is -1, not the 0 of JSONGetInt, and 3.0
  // gets it too, as it is not written as a whole number.
  EXPECT_EQ(JSONValueInt(&*v, "Enr"), 12);
  EXPECT_EQ(JSONValueInt(&*v, "Nr"), 7);
  EXPECT_EQ(JSONValueInt(&*v, "F"), -1);
  EXPECT_EQ(JSONValueInt(&*v, "Typ"), -1);
  EXPECT_EQ(JSONValueInt(&*v, "n"), -1);
  EXPECT_EQ(JSONValueInt(&*v, "missing"), -1);
  EXPECT_EQ(JSONValueInt(&*v, "o.x"), 1);
  EXPECT_EQ(JSONValueInt(nullptr, "Enr"), -1);
}

// Reading a text back takes both steps: JSONGetString leaves the quotes, the tab and the &lt; and
// &gt; escaped, and JSONUnescape turns them back. The backslash in the sample stands before a
// space, so no replacement matches it and it stays.
TEST(JsonRoundTrip, PairsReadBackThroughGetStringAndUnescape) {
  const std::string text = "Lage <B3> \"Halle 2\" / Tor \\ 5\tOst";
  const std::string doc = "{" + JSONPairString("text", text) + "," + JSONPairInt("nr", 4711) + "," +
                          JSONPairFloat("x", 8.6) + "," + JSONPairDateTime("t", Tm(2024, 12, 14, 11, 22, 33)) + "}";
  ASSERT_TRUE(ParseJson(doc)) << doc;
  EXPECT_EQ(JSONUnescape(JSONGetString(doc, "text")), text);
  EXPECT_EQ(JSONGetInt(doc, "nr"), 4711);
  EXPECT_DOUBLE_EQ(JSONGetFloat(doc, "x"), 8.6);
  ExpectSameTm(JSONGetDateTime(doc, "t"), Tm(2024, 12, 14, 11, 22, 33));
}

}  // namespace
}  // namespace vek
