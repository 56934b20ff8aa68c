#include "situation/wikiregex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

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

struct WikiRegex::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_context* matchContext = nullptr;
  ~Impl() {
    if (matchContext) pcre2_match_context_free(matchContext);
    if (code) pcre2_code_free(code);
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
  pcre2_compile_context_free(compileContext);
  if (!impl_->code)
    throw WikiRegexError(Message(error) + " (Stelle " + std::to_string(offset) + ")");
  impl_->matchContext = pcre2_match_context_create(nullptr);
  if (!impl_->matchContext) throw WikiRegexError("PCRE2: kein Speicher");
  pcre2_set_match_limit(impl_->matchContext, kMatchLimit);
  pcre2_set_depth_limit(impl_->matchContext, kDepthLimit);
}

WikiRegex::~WikiRegex() = default;

bool WikiRegex::Find(std::string_view text, std::size_t from, RegexMatch& match) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(impl_->code, nullptr), &pcre2_match_data_free);
  if (!data) throw WikiRegexError("PCRE2: kein Speicher");
  const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                             from, 0, data.get(), impl_->matchContext);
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
  while (all.size() < limit && from <= text.size() && Find(text, from, m)) {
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

std::string ReplaceEachFirst(const WikiRegex& regex, const std::string& text,
                             const std::vector<RegexMatch>& matches,
                             const std::function<std::string(const RegexMatch&)>& build) {
  std::string current = text;
  RegexMatch first;
  for (const RegexMatch& m : matches) {
    const std::string replacement = build(m);
    if (!regex.Find(current, 0, first)) continue;
    current.replace(first.start, first.length, replacement);
  }
  return current;
}

}  // namespace vek::wiki
