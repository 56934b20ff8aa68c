// The common replacement rule of the wiki passes: the same text as the
// plain rule (every replacement in place of the first match of the whole
// current text) on many texts made of markup pieces, replacements that make
// new matches included; and work that grows with the text, not with the
// matches times the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "situation/wikimarkup.h"
#include "situation/wikiregex.h"

namespace {

using vek::wiki::RegexMatch;
using vek::wiki::WikiRegex;
using Build = std::function<std::string(const RegexMatch&)>;

// The rule as it reads, searching the whole text for every replacement.
std::string PlainRule(const WikiRegex& regex, const std::string& text, const std::vector<RegexMatch>& matches,
                      const Build& build) {
  std::string current = text;
  RegexMatch first;
  for (const RegexMatch& m : matches) {
    const std::string replacement = build(m);
    if (!regex.Find(current, 0, first)) continue;
    current.replace(first.start, first.length, replacement);
  }
  return current;
}

// The patterns of the passes (links, tiles, page buttons, inline and float
// tags, a database list) and a plain one.
const std::vector<std::string>& Patterns() {
  static const std::vector<std::string> patterns = {
      R"(\[\[(\^?)([^\[]*)\|([^\[]*)\]\])",
      R"(\[\(([^\[]*)\|([^\[]*)\)\])",
      R"(\(\(([^\(]*)\|([^\(]*)\|([^\(]*)\)\))",
      R"((?::{0})\/\/(.+?)\/\/)",
      R"(=====(.+?)=====)",
      R"(==(.+?)==)",
      R"(\*\*(.+?)\*\*)",
      R"(  \* (.*))",
      R"(==([ \t\n\r]*)\[\()",
      R"(\)\]([\n\r]{3}))",
      R"({kontakt}([^\{\|]*)\|?(.*){\/kontakt})",
      "(b)",
  };
  return patterns;
}

std::string RandomText(std::mt19937& random, std::size_t pieces) {
  static const std::vector<std::string> parts = {
      "[[", "]]", "|", "^", "[(", ")]", "((", "))", "==", "=====", "**", "//", "__", "  * ", "a", "b c",
      "\n", "\r\n", "ä", "{kontakt}", "{/KONTAKT}", "[", "(", ")", "x|y", "=", "*", ":",
  };
  std::string text;
  const std::size_t n = random() % (pieces + 1);
  for (std::size_t i = 0; i < n; ++i) text += parts[random() % parts.size()];
  return text;
}

TEST(WikiReplace, GivesWhatThePlainRuleGives) {
  // Replacements that wrap a group, that bring openers, closers and the
  // match itself back into the text (so that new matches appear before and
  // behind the place), and that remove the match.
  const std::vector<Build> builds = {
      [](const RegexMatch& m) { return "<" + m.group(1) + ">"; },
      [](const RegexMatch& m) { return m.group(m.groups.size() - 1) + "[[x|"; },
      [](const RegexMatch& m) { return "]]" + m.group(0) + m.group(0); },
      [](const RegexMatch& m) { return "**==//" + m.group(1) + "b)]\n\n\n"; },
      [](const RegexMatch&) { return std::string(); },
  };
  std::mt19937 random(20240613);
  int compared = 0, changed = 0;
  for (const std::string& pattern : Patterns()) {
    const WikiRegex regex(pattern);
    for (int round = 0; round < 400; ++round) {
      const std::string text = RandomText(random, 40);
      const std::vector<RegexMatch> matches = regex.FindAll(text, 2001);
      for (const Build& build : builds) {
        const std::string want = PlainRule(regex, text, matches, build);
        ASSERT_EQ(vek::wiki::ReplaceEachFirst(regex, text, matches, build), want)
            << "pattern " << pattern << " text \"" << text << "\"";
        ++compared;
        if (want != text) ++changed;
      }
    }
  }
  // The texts did exercise the rule.
  EXPECT_GT(changed, compared / 10);
}

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Repeat(const std::string& piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  return text;
}

TEST(WikiReplace, WorkGrowsWithTheText) {
  // Ten times the text may take ten times as long; the bound leaves room
  // for a loaded machine (the plain rule takes a hundred times as long).
  struct Case {
    std::string name;
    std::function<std::string(const std::string&)> run;
    std::string piece;
  };
  const WikiRegex link(Patterns()[0]);
  const auto links = [&](const std::string& text) {
    return vek::wiki::ReplaceEachFirst(link, text, link.FindAll(text, static_cast<std::size_t>(-1)),
                                       [](const RegexMatch& m) { return "<a href=\"" + m.group(2) + "\">" + m.group(3) + "</a>"; });
  };
  const auto headings = [](const std::string& text) {
    std::string out = text;
    for (const char* p : {R"(=====(.+?)=====)", R"(====(.+?)====)", R"(===(.+?)===)", R"(==(.+?)==)"})
      out = vek::Converttag(out, p, "<h>", "</h>");
    return out;
  };
  const std::vector<Case> cases = {
      {"links", links, "[[Fahrzeuge:LF 20|LF 20]] und "},
      {"a run of =", headings, "="},
      {"bold between words", [](const std::string& t) { return vek::Converttag(t, R"(\*\*(.+?)\*\*)", "<b>", "</b>"); },
       "**fett** "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string small = Repeat(c.piece, 20'000), large = Repeat(c.piece, 200'000);
    std::string out;
    const double tSmall = Seconds([&] { out = c.run(small); });
    EXPECT_NE(out, small);
    const double tLarge = Seconds([&] { out = c.run(large); });
    EXPECT_NE(out, large);
    EXPECT_LT(tLarge, 30 * std::max(tSmall, 0.02)) << tSmall << " s for 20,000, " << tLarge << " s for 200,000";
  }
}

}  // namespace
