#include "situation/wikiregex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/text.h"

namespace vek::wiki {

namespace {

// Bounds of one match: backtracking steps and nesting depth. Ordinary pages
// stay far below them; patterns on pathological texts fail instead of
// holding a worker.
constexpr uint32_t kMatchLimit = 5'000'000;
constexpr uint32_t kDepthLimit = 100'000;

std::string Message(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
    return "PCRE2-Fehler " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

const std::string& RegexMatch::group(std::size_t i) const {
  static const std::string empty;
  return i < groups.size() ? groups[i] : empty;
}

// Two compiled forms of the pattern: one that steps over bytes that are not
// UTF-8, and one for text known to be UTF-8. The first has PCRE2 check the
// rest of the text at every call, so a search per match would cost the
// matches times the text; the second is matched without any check.
struct WikiRegex::Impl {
  pcre2_code* code = nullptr;
  pcre2_code* validCode = nullptr;
  pcre2_match_context* matchContext = nullptr;
  ~Impl() {
    if (matchContext) pcre2_match_context_free(matchContext);
    if (code) pcre2_code_free(code);
    if (validCode) pcre2_code_free(validCode);
  }
  int Match(std::string_view text, std::size_t from, uint32_t options, pcre2_match_data* data, bool valid) const {
    return pcre2_match(valid ? validCode : code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from,
                       options | (valid ? PCRE2_NO_UTF_CHECK : 0), data, matchContext);
  }
};

WikiRegex::WikiRegex(std::string_view pattern, bool caseless)
    : pattern_(pattern), impl_(std::make_unique<Impl>()) {
  pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
  if (!compileContext) throw WikiRegexError("PCRE2: kein Speicher");
  pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE offset = 0;
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (caseless) options |= PCRE2_CASELESS;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              options, &error, &offset, compileContext);
  if (impl_->code)
    impl_->validCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options & ~PCRE2_MATCH_INVALID_UTF, &error, &offset, compileContext);
  pcre2_compile_context_free(compileContext);
  if (!impl_->code || !impl_->validCode)
    throw WikiRegexError(Message(error) + " (Stelle " + std::to_string(offset) + ")");
  impl_->matchContext = pcre2_match_context_create(nullptr);
  if (!impl_->matchContext) throw WikiRegexError("PCRE2: kein Speicher");
  pcre2_set_match_limit(impl_->matchContext, kMatchLimit);
  pcre2_set_depth_limit(impl_->matchContext, kDepthLimit);
}

WikiRegex::~WikiRegex() = default;

bool WikiRegex::Find(std::string_view text, std::size_t from, RegexMatch& match) const {
  return Find(text, from, match, text::IsValidUtf8(text));
}

bool WikiRegex::Find(std::string_view text, std::size_t from, RegexMatch& match, bool valid) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(impl_->code, nullptr), &pcre2_match_data_free);
  if (!data) throw WikiRegexError("PCRE2: kein Speicher");
  const int rc = impl_->Match(text, from, 0, data.get(), valid);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw WikiRegexError(Message(rc));
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
  const uint32_t pairs = pcre2_get_ovector_count(data.get());
  match.start = ov[0];
  match.length = ov[1] - ov[0];
  match.groups.assign(pairs, std::string());
  for (uint32_t i = 0; i < pairs; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    match.groups[i] = std::string(text.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
  }
  return true;
}

std::vector<RegexMatch> WikiRegex::FindAll(std::string_view text, std::size_t limit) const {
  std::vector<RegexMatch> all;
  std::size_t from = 0;
  RegexMatch m;
  const bool valid = text::IsValidUtf8(text);
  while (all.size() < limit && from <= text.size() && Find(text, from, m, valid)) {
    std::size_t next = m.start + m.length;
    if (m.length == 0) {
      // An empty match: go on after the next character (UTF-8 aware).
      if (next >= text.size()) {
        all.push_back(m);
        break;
      }
      ++next;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    }
    all.push_back(std::move(m));
    m = RegexMatch();
    from = next;
  }
  return all;
}

std::optional<std::size_t> WikiRegex::FirstOpenEnd(std::string_view text, std::size_t from, bool valid) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(impl_->code, nullptr), &pcre2_match_data_free);
  if (!data) throw WikiRegexError("PCRE2: kein Speicher");
  const int rc = impl_->Match(text, from, PCRE2_PARTIAL_HARD, data.get(), valid);
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0 && rc != PCRE2_ERROR_PARTIAL) throw WikiRegexError(Message(rc));
  // A partial match, or (never for a text the caller knows to hold no
  // match) a whole one: either way a match may begin there.
  return pcre2_get_ovector_pointer(data.get())[0];
}

namespace {

// The text being replaced in, with a gap at the place of the last change,
// so that a replacement costs the distance from the one before, not the
// length of the text.
class GapText {
 public:
  explicit GapText(std::string text)
      : buffer_(std::move(text)), gapStart_(buffer_.size()), gapEnd_(buffer_.size()) {}

  std::size_t size() const { return buffer_.size() - (gapEnd_ - gapStart_); }
  // The text before at.
  std::string_view Before(std::size_t at) {
    MoveGap(at);
    return std::string_view(buffer_.data(), at);
  }
  // The text from at on.
  std::string_view From(std::size_t at) {
    MoveGap(at);
    return std::string_view(buffer_.data() + gapEnd_, buffer_.size() - gapEnd_);
  }
  void Replace(std::size_t at, std::size_t length, std::string_view with) {
    MoveGap(at);
    gapEnd_ += length;
    if (gapEnd_ - gapStart_ < with.size()) {
      const std::size_t grow = std::max(with.size(), size() + 64);
      buffer_.insert(gapStart_, grow, '\0');
      gapEnd_ += grow;
    }
    buffer_.replace(gapStart_, with.size(), with);
    gapStart_ += with.size();
  }
  std::string Take() {
    MoveGap(size());
    buffer_.resize(gapStart_);
    return std::move(buffer_);
  }

 private:
  void MoveGap(std::size_t at) {
    if (at < gapStart_) {
      const std::size_t n = gapStart_ - at;
      std::memmove(buffer_.data() + gapEnd_ - n, buffer_.data() + at, n);
      gapStart_ -= n;
      gapEnd_ -= n;
    } else if (at > gapStart_) {
      const std::size_t n = at - gapStart_;
      std::memmove(buffer_.data() + gapStart_, buffer_.data() + gapEnd_, n);
      gapStart_ += n;
      gapEnd_ += n;
    }
  }

  std::string buffer_;
  std::size_t gapStart_, gapEnd_;
};

}  // namespace

std::string ReplaceEachFirst(const WikiRegex& regex, std::string text,
                             const std::vector<RegexMatch>& matches,
                             const std::function<std::string(const RegexMatch&)>& build) {
  if (matches.empty()) return text;
  // Whether the current text is UTF-8 (the replacements decide it after the
  // start; ones made of group texts and markup always are).
  bool valid = text::IsValidUtf8(text);
  GapText current(std::move(text));
  // No match begins before from; the match attempts there read nothing at
  // or behind settled (they stay as they are while the text changes behind).
  std::size_t from = 0, settled = 0;
  RegexMatch first;
  for (const RegexMatch& m : matches) {
    const std::string replacement = build(m);
    if (!regex.Find(current.From(from), 0, first, valid)) continue;
    const std::size_t at = from + first.start;
    current.Replace(at, first.length, replacement);
    valid = valid && text::IsValidUtf8(replacement);
    // Before at the text is as it was, and held no match; where an attempt
    // ran into the replaced part, one may begin now.
    const std::size_t recheck = settled <= at ? from : 0;
    from = regex.FirstOpenEnd(current.Before(at), recheck, valid).value_or(at);
    settled = at;
  }
  return current.Take();
}

}  // namespace vek::wiki
