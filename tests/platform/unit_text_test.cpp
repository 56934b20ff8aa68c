#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace {

using namespace vek::text;

TEST(TextCodePages, Windows1252TableBothWays) {
  const std::pair<const char*, const char*> cases[] = {
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x84", "\xE2\x80\x9E"},  // low double quote
      {"\x8A", "\xC5\xA0"},      // S with caron
      {"\x96", "\xE2\x80\x93"},  // en dash
      {"\x9F", "\xC5\xB8"},      // Y with diaeresis
      {"\x81", "\xC2\x81"},      // unassigned: kept as U+0081
      {"\x9D", "\xC2\x9D"},
      {"\xA0", "\xC2\xA0"},
      {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"abc", "abc"},
  };
  for (const auto& [cp, utf8] : cases) {
    EXPECT_EQ(Cp1252ToUtf8(cp), utf8) << utf8;
    EXPECT_EQ(Utf8ToCp1252(utf8), cp) << utf8;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  EXPECT_TRUE(IsValidUtf8(Cp1252ToUtf8(all)));
}

TEST(TextCodePages, UnmappableAndBrokenInputBecomeQuestionMarks) {
  const std::pair<const char*, const char*> toCp1252[] = {
      {"\xC5\x82", "?"},               // l with stroke: not in Windows-1252
      {"\xC2\x80", "?"},               // U+0080: 0x80 is the euro sign
      {"\xF0\x9F\x9A\x92", "?"},       // outside the BMP
      {"a\xFF" "b", "a?b"},            // a byte that is never UTF-8
      {"a\xE2\x82" "b", "a?b"},        // a cut sequence counts once
      {"\xC0\x80", "??"},              // overlong NUL
      {"\xED\xA0\x80", "???"},         // a surrogate
      {"x\xC3", "x?"},                 // cut at the end
  };
  for (const auto& [in, out] : toCp1252) EXPECT_EQ(Utf8ToCp1252(in), out) << in;
  EXPECT_EQ(Utf8ToLatin1("\xE2\x82\xAC \xC3\xA4 \xC2\x80 \xFF"), "? \xE4 \x80 ?");
  // in the text's own buffer, the same bytes for every case above
  for (const auto& [in, out] : toCp1252) {
    std::string text = in;
    Utf8ToLatin1InPlace(text);
    EXPECT_EQ(text, Utf8ToLatin1(in)) << in;
  }
  std::string mixed = "\xE2\x82\xAC \xC3\xA4 \xC2\x80 \xFF" + std::string(100, 'a') + "\xC3";
  const char* buffer = mixed.data();
  Utf8ToLatin1InPlace(mixed);
  EXPECT_EQ(mixed, "? \xE4 \x80 ?" + std::string(100, 'a') + "?");
  EXPECT_EQ(mixed.data(), buffer);
  EXPECT_EQ(Latin1ToUtf8("\x80\xE4"), "\xC2\x80\xC3\xA4");
}

// HTML in ISO-8859-1: what the charset lacks as numeric character
// references, broken bytes as "?", in the buffer as long as nothing grows.
TEST(TextCodePages, Latin1HtmlKeepsEveryCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xFC\xDF" "e"},
      {"08:00 \xE2\x80\x93 09:00", "08:00 &#8211; 09:00"},     // en dash, the start page's lists
      {"\xE2\x80\x93", "&#8211;"},                             // alone
      {"\xC3\xA4\xE2\x82\xAC\xC3\xA4", "\xE4&#8364;\xE4"},      // between Latin-1 characters
      {"\xF0\x9F\x9A\x92 x", "&#128658; x"},                    // four bytes (fire engine)
      {"\xE2\x80\x93\xC3", "&#8211;?"},                         // cut after the reference
      {"x\xC3 \xED\xA0\x80", "x? ???"},                        // broken, nothing above U+00FF
      {"\xC2\x80\xC3\xBF", "\x80\xFF"},                         // the edges of the charset
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    Utf8ToLatin1HtmlInPlace(text);
    EXPECT_EQ(text, out) << in;
  }
  std::string plain = std::string(200, 'a') + "\xC3\xA4";
  const char* buffer = plain.data();
  Utf8ToLatin1HtmlInPlace(plain);
  EXPECT_EQ(plain, std::string(200, 'a') + "\xE4");
  EXPECT_EQ(plain.data(), buffer);
}

TEST(TextCodePages, Utf8Validity) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("Stra\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x9A\x92 \xF4\x8F\xBF\xBF"));
  for (const char* bad : {"\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xBF\xBF", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\xC3"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  // Long runs of ASCII are read in steps of several bytes: a sequence at
  // every place within and across those steps, and cut at the text's end.
  const std::string ascii(70, 'a');
  for (std::size_t at = 0; at <= ascii.size(); ++at) {
    const std::string before = ascii.substr(0, at), after = ascii.substr(at);
    for (const char* good : {"\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x9A\x92", "\x7F"})
      EXPECT_TRUE(IsValidUtf8(before + good + after)) << at << " " << good;
    for (const char* bad : {"\x80", "\xC1\xBF", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xFF"})
      EXPECT_FALSE(IsValidUtf8(before + bad + after)) << at << " " << bad;
    EXPECT_FALSE(IsValidUtf8(before + "\xE2\x82")) << at;
    EXPECT_FALSE(IsValidUtf8(before + "\xF0\x9F\x9A" + "b" + after)) << at;
  }
}

TEST(TextDecoding, BytesFromOutside) {
  EXPECT_EQ(DecodeBytes("K\xC3\xB6ln"), "K\xC3\xB6ln");
  EXPECT_EQ(DecodeBytes("K\xF6ln"), "K\xC3\xB6ln");
}

TEST(TextDecoding, TextFilesByTheirMark) {
  EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBF\xC3\xA4"), "\xC3\xA4");
  EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBFx\xE4"), "x?");
  EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFE\xE4\x00\x3D\xD8\x92\xDE", 8)),
            "\xC3\xA4\xF0\x9F\x9A\x92");
  EXPECT_EQ(DecodeTextFile(std::string("\xFE\xFF\x00\xE4\x20\xAC", 6)), "\xC3\xA4\xE2\x82\xAC");
  EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFE\x00\xD8\x41\x00", 6)), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(DecodeTextFile("<p>Gr\xFC\xDF" "e</p>"), "<p>Gr\xC3\xBC\xC3\x9F" "e</p>");
  EXPECT_EQ(DecodeTextFile("<p>Gr\xC3\xBC\xC3\x9F" "e</p>"), "<p>Gr\xC3\xBC\xC3\x9F" "e</p>");
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("a\xC3\xA4\xF0\x9F\x9A\x92", true), true),
            "a\xC3\xA4\xF0\x9F\x9A\x92");
}

TEST(TextCase, OnlyAToZChange) {
  EXPECT_EQ(AsciiLower("\xC3\x84" "BC-Z@["), "\xC3\x84" "bc-z@[");
  EXPECT_EQ(AsciiUpper("\xC3\xA4" "bc-z`{"), "\xC3\xA4" "BC-Z`{");
  EXPECT_TRUE(SameTextAscii("Service.HTML", "service.html"));
  EXPECT_FALSE(SameTextAscii("\xC3\x84", "\xC3\xA4"));
  EXPECT_FALSE(SameTextAscii("ab", "abc"));
  EXPECT_EQ(FindNoCase("xx{SQL}yy{sql}", "{sql}"), 2u);
  EXPECT_EQ(FindNoCase("xx{SQL}yy{sql}", "{sql}", 3), 9u);
  EXPECT_EQ(FindNoCase("abc", "abcd"), std::string_view::npos);
  EXPECT_EQ(FindNoCase("abc", "x", 5), std::string_view::npos);
}

// The plain definition: the first position from `from` on where every byte
// equals the needle's once A-Z are lowered.
std::size_t ReferenceFind(std::string_view hay, std::string_view needle, std::size_t from) {
  if (from > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool same = true;
    for (std::size_t k = 0; k < needle.size() && same; ++k) {
      auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      same = low(hay[i + k]) == low(needle[k]);
    }
    if (same) return i;
  }
  return std::string_view::npos;
}

TEST(TextCase, FindNoCaseFoldsOnlyAToZ) {
  struct Case {
    std::string_view hay, needle;
    std::size_t from, expected;
  };
  constexpr auto npos = std::string_view::npos;
  const Case cases[] = {
      {"abc", "", 0, 0},        {"abc", "", 3, 3},          {"abc", "", 4, npos},
      {"", "", 0, 0},           {"", "a", 0, npos},         {"xAbC", "abc", 0, 1},
      {"xAbC", "abc", 2, npos}, {"aaab", "AAB", 0, 1},      {"{SqL}", "{sql}", 0, 0},
      {"abc", "C", 2, 2},       {"ab", "abc", 0, npos},     {"abcabc", "CA", 3, npos},
      // bytes of umlauts: 0x84 and 0xA4 differ only in the bit that folds A-Z
      {"\xC3\x84", "\xC3\xA4", 0, npos},
      {"\xC3\xA4" "A\xC3\xA4", "a\xC3\xA4", 0, 2},
      {"\xC1\xE1", "\xE1", 0, 1},  // Latin-1 letters are not folded
      {"@[`{", "`", 0, 2},            // neighbours of A-Z keep their case
      {std::string_view("x\0Y", 3), std::string_view("\0y", 2), 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindNoCase(c.hay, c.needle, c.from), c.expected)
        << "'" << c.hay << "' '" << c.needle << "' from " << c.from;
    EXPECT_EQ(ReferenceFind(c.hay, c.needle, c.from), c.expected) << c.hay;
  }
  // Random texts over letters of both cases, their neighbours and umlaut
  // bytes, against the plain definition; texts long enough that matches lie
  // in the sixteen-byte steps, across their borders and in the tail, and
  // long enough that a first character met often ends the search from one
  // of its places to the next.
  const char alphabet[] = {'a', 'A', 'b', 'B', '{', '@', '`', '\xC3', '\x84', '\xA4', 'z', 'Z'};
  unsigned seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 20000; ++round) {
    std::string hay, needle;
    const unsigned letters = round % 2 == 0 ? 4 : sizeof alphabet;  // few letters: many matches
    const unsigned length = round % 7 == 0 ? 1200 : round % 3 == 0 ? 40 : 140;
    for (unsigned n = next() % length; n > 0; --n) hay += alphabet[next() % letters];
    for (unsigned n = 1 + next() % (round % 5 == 0 ? 20 : 4); n > 0; --n) needle += alphabet[next() % letters];
    const std::size_t from = next() % (hay.size() + 2);
    ASSERT_EQ(FindNoCase(hay, needle, from), ReferenceFind(hay, needle, from))
        << "'" << hay << "' '" << needle << "' from " << from;
    ASSERT_EQ(FindExact(hay, needle, from), std::string_view(hay).find(needle, from))
        << "'" << hay << "' '" << needle << "' from " << from;
  }
}

// One scan for several tags finds each that the search for it alone finds.
TEST(TextCase, TagScanFindsWhatEachSearchFinds) {
  const char alphabet[] = {'{', 'a', 'A', 'b', '}', '#', 'z', '\xC3'};
  unsigned seed = 777;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 5000; ++round) {
    std::string hay;
    // (long texts: first bytes met often enough that the scan goes over to
    // sixteen-byte steps)
    for (unsigned n = next() % (round % 4 == 0 ? 1500 : 120); n > 0; --n) hay += alphabet[next() % sizeof alphabet];
    std::vector<std::string> needles(1 + next() % 6);
    std::vector<TagScan::Tag> tags;
    for (std::string& needle : needles) {
      for (unsigned n = 1 + next() % 5; n > 0; --n) needle += alphabet[next() % sizeof alphabet];
      tags.push_back({needle, next() % 2 == 0});
    }
    const TagScan scan(tags);
    const std::uint64_t found = scan.Scan(hay);
    for (std::size_t k = 0; k < tags.size(); ++k) {
      const std::size_t at = tags[k].ignoreCase ? FindNoCase(hay, tags[k].text) : FindExact(hay, tags[k].text);
      ASSERT_EQ((found >> k) & 1, at != std::string_view::npos ? 1u : 0u)
          << "'" << hay << "' '" << tags[k].text << "' " << tags[k].ignoreCase;
    }
  }
  std::string page(1 << 20, 'x');
  page.replace(page.size() - 9, 9, "{TABLEAU}");
  const TagScan late{{"{tableau}"}, {"{TABLEAU}", false}, {"{tableau}", false}, {"###"}};
  EXPECT_EQ(late.Scan(page), 0b0011u);
  EXPECT_EQ(late.Scan(""), 0u);
}

// Every occurrence of search (case ignored or not) replaced by value, left
// to right, as the page's replacements do it.
std::string ReplaceEvery(std::string text, std::string_view search, std::string_view value, bool ignoreCase) {
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = ignoreCase ? FindNoCase(text, search, from) : FindExact(text, search, from);
    if (at == std::string_view::npos) break;
    out.append(text, from, at - from);
    out.append(value);
    from = at + search.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

TEST(TextCase, TagScanTellsWhichTagsAnInsertionCanMake) {
  // random texts, tags and replacements: a tag the text did not hold before
  // is one MayForm names, and where it names none the replaced tag is gone
  const char alphabet[] = {'{', 'a', 'A', 'b', '}', '#', 'z', '1'};
  unsigned seed = 4711;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  auto word = [&](unsigned most) {
    std::string w;
    for (unsigned n = next() % (most + 1); n > 0; --n) w += alphabet[next() % sizeof alphabet];
    return w;
  };
  int quiet = 0, formed = 0, gone = 0;
  for (int round = 0; round < 40000; ++round) {
    const std::string hay = word(60);
    std::vector<std::string> needles(1 + next() % 5);
    std::vector<TagScan::Tag> tags;
    for (std::string& needle : needles) {
      needle = word(4);
      if (needle.empty()) needle = "{";
      tags.push_back({needle, next() % 2 == 0});
    }
    const TagScan scan(tags);
    // mostly one of the tags taken out, sometimes any text
    const std::size_t which = next() % (tags.size() + 1);
    const std::string search = which < tags.size() ? needles[which] : "a" + word(2);
    const bool ignoreCase = which < tags.size() ? tags[which].ignoreCase : next() % 2 == 0;
    const std::string value = word(5);
    const std::string after = ReplaceEvery(hay, search, value, ignoreCase);
    const std::uint64_t before = scan.Scan(hay), now = scan.Scan(after), may = scan.MayForm(value);
    ASSERT_EQ(now & ~before & ~may, 0u) << "'" << hay << "' '" << search << "' -> '" << value << "'";
    if ((now & ~before) != 0) ++formed;
    if (may == 0) {
      ++quiet;
      if (which < tags.size()) {
        ASSERT_EQ(now >> which & 1, 0u) << "'" << hay << "' '" << search << "' -> '" << value << "'";
        if ((before >> which & 1) != 0) ++gone;
      }
    }
  }
  // the property was put to the test both ways
  EXPECT_GT(quiet, 5000);
  EXPECT_GT(formed, 400);
  EXPECT_GT(gone, 500) << quiet << " " << formed;

  const TagScan placeholders{{"{LAGEID}"}, {"{ADMIN}"}, {"{file\""}, {"{$", false}, {"###", false}};
  struct Case {
    const char* inserted;
    std::uint64_t may;
  };
  const Case cases[] = {
      {"18.12.2026", 0},       // digits and points make no tag
      {"00:48", 0},
      {"Messseite", 0},
      {"", 0b11111},           // nothing between two texts can join them
      {"EI", 0b00001},         // "{LAG" + "EI" + "D}"
      {"eid}", 0b00001},       // the end of a tag, in either case
      {"admin", 0b00010},      // the inside of one
      {"FILE\"", 0b00100},
      {"$x", 0b01000},         // "{" + "$x"
      {"x{", 0b00111 | 0b01000},
      {"##", 0b10000},
      {"a#", 0b10000},         // begins nowhere inside "###", but holds its first byte
  };
  for (const Case& c : cases) EXPECT_EQ(placeholders.MayForm(c.inserted), c.may) << c.inserted;
}

TEST(TextCase, FindsTagsInALongPage) {
  // a page of rows full of the tags' first characters, the tag once near
  // its end, in the other case, and a last byte that ends the text
  std::string page;
  for (int i = 0; i < 5000; ++i) page += "<tr><td>{if}\"1\"==\"1\"{then}x{endif}</td></tr>";
  const std::size_t at = page.size() - 7;
  page.insert(at, "{COMMANDLIST}");
  EXPECT_EQ(FindNoCase(page, "{commandlist}"), at);
  EXPECT_EQ(FindExact(page, "{commandlist}"), std::string_view::npos);
  EXPECT_EQ(FindExact(page, "{COMMANDLIST}", at), at);
  EXPECT_EQ(FindExact(page, "{COMMANDLIST}", at + 1), std::string_view::npos);
  EXPECT_EQ(FindNoCase(page, "</tr>", page.size() - 5), page.size() - 5);
  EXPECT_EQ(FindExact(page, "<", page.size() - 5), page.size() - 5);
  EXPECT_EQ(FindNoCase(page, "{IF}", 1), page.find("{if}", 1));
}

TEST(TextTrim, ControlCharactersAndBlanksGoNothingElse) {
  EXPECT_EQ(Trim("\t\r\n  a b \x01\x1F "), "a b");
  EXPECT_EQ(Trim("\x7F" "a\xC2\xA0"), "\x7F" "a\xC2\xA0");  // DEL and no-break space stay
  EXPECT_EQ(Trim("   "), "");
}

TEST(TextCharacters, CountAndCutByCharacters) {
  const std::string s = "\xC3\x84rger \xF0\x9F\x9A\x92!";  // "Ärger 🚒!"
  EXPECT_EQ(Utf8Length(s), 8u);
  EXPECT_EQ(Utf8Left(s, 1), "\xC3\x84");
  EXPECT_EQ(Utf8Left(s, 100), s);
  EXPECT_EQ(Utf8Copy(s, 7, 1), "\xF0\x9F\x9A\x92");
  EXPECT_EQ(Utf8Copy(s, 7, 10), "\xF0\x9F\x9A\x92!");
  EXPECT_EQ(Utf8Copy(s, 0, 2), "\xC3\x84r");  // positions below 1 start at 1
  EXPECT_EQ(Utf8Copy(s, 9, 1), "");
  EXPECT_EQ(Utf8Length("a\xFF" "b"), 3u);  // a stray byte counts as one
}

TEST(TextXml, EscapeByTheRules) {
  const std::string in = "a&b<c>\"d'\te\nf\rg\x01h";
  struct Case {
    XmlEscapeRules rules;
    std::string out;
  };
  const Case cases[] = {
      {{}, "a&amp;b&lt;c&gt;&quot;d'\te\nf\rg\x01h"},
      {{.breaksAsReferences = true}, "a&amp;b&lt;c&gt;&quot;d'&#9;e&#10;f&#13;g\x01h"},
      {{.dropControls = true}, "a&amp;b&lt;c&gt;&quot;d'\te\nf\rgh"},
      {{.breaksAsReferences = true, .dropControls = true}, "a&amp;b&lt;c&gt;&quot;d'&#9;e&#10;f&#13;gh"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlEscape(in, c.rules), c.out);
  EXPECT_EQ(XmlEscape("Gr\xC3\xB6\xC3\x9F" "e"), "Gr\xC3\xB6\xC3\x9F" "e");  // UTF-8 stays
}

}  // namespace
