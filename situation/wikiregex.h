// Regular expressions of the wiki markup on PCRE2 (8-bit code units, UTF
// mode): newline recognition "any", so "." stops before every line break
// (the CR of a CR LF line too), while negated classes match line breaks.
// Every match runs with a match limit and a depth limit; their errors, like
// compile errors, raise WikiRegexError with the library's message.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vek::wiki {

class WikiRegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One match: the whole match's place and the groups' texts (a group that
// took no part is empty).
struct RegexMatch {
  std::size_t start = 0;
  std::size_t length = 0;
  std::vector<std::string> groups;  // [0] the whole match
  const std::string& group(std::size_t i) const;
};

class WikiRegex {
 public:
  // Compiles the pattern; caseless unless told otherwise. Raises on an
  // invalid pattern.
  explicit WikiRegex(std::string_view pattern, bool caseless = true);
  ~WikiRegex();
  WikiRegex(const WikiRegex&) = delete;
  WikiRegex& operator=(const WikiRegex&) = delete;

  const std::string& pattern() const { return pattern_; }
  // The first match from the byte offset on, or false.
  bool Find(std::string_view text, std::size_t from, RegexMatch& match) const;
  // The same for a text the caller knows to be UTF-8 or not (valid), so it
  // is not checked again at every call.
  bool Find(std::string_view text, std::size_t from, RegexMatch& match, bool valid) const;
  // Non-overlapping matches from the start, at most limit of them.
  std::vector<RegexMatch> FindAll(std::string_view text, std::size_t limit) const;
  // The first position from from on where a match attempt runs into the
  // end of text (PCRE2's hard partial match): where a match could begin
  // once the text goes on differently. Nothing when no attempt gets there.
  std::optional<std::size_t> FirstOpenEnd(std::string_view text, std::size_t from, bool valid) const;

 private:
  struct Impl;
  std::string pattern_;
  std::unique_ptr<Impl> impl_;
};

// The common rule of the wiki passes: the matches (at most limit) are found
// once in the text; for each of them in order the replacement is built from
// its groups and replaces the first match of the pattern in the current text
// (searched again from the start); a match the current text no longer has
// is skipped. Replacements are taken literally ("$1" and "\\1" stay text).
// The work grows with the text, not with the matches times the text: the
// text before a replacement can only match anew where a match attempt ran
// into the replaced part, so the next search starts at the first such
// place (the wiki patterns never look behind). Without matches the text
// comes back as it is (moved, not copied, when the caller gives it up).
std::string ReplaceEachFirst(const WikiRegex& regex, std::string text,
                             const std::vector<RegexMatch>& matches,
                             const std::function<std::string(const RegexMatch&)>& build);

}  // namespace vek::wiki
