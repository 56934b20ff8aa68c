// The late passes: request parameters {$name}, conditions and the text
// filters {nobr}, {stop} and "###".
#include <charconv>
#include <exception>
#include <optional>
#include <string>

#include "core/filelinks.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pageblocks.h"
#include "core/pageproducer.h"
#include "core/pageservices.h"
#include "core/params.h"
#include "core/tagblocks.h"
#include "platform/text.h"

namespace vek {

namespace {

// One sign may lead, then at least one digit and nothing else: "-7" and "+12" pass, "", "-" and "1
// 2" do not. The size of the number is not looked at.
bool IsWholeNumber(std::string_view s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<long long> ToWholeNumber(std::string_view s) {
  if (!IsWholeNumber(s)) return std::nullopt;
  // from_chars takes a leading minus but no plus, so "+5" would be refused with its sign left on.
  if (s[0] == '+') s.remove_prefix(1);
  long long v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Digits too many for a long long pass IsWholeNumber but end here as nullopt.
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// Each step puts the escaped request value in for the first tag left, wherever that tag stands in
// the text. An exception gives up the steps already done and returns the input.
std::string MakeParams(const std::string& input, WebSession* /*session*/,
                       const PageRequest& request) {
  std::string text = input;
  try {
    const auto services = GetPageServices();
    const std::string fileKey = services ? services->sSecretKey_Files : std::string();
    for (int n = 0; n < 5001; ++n) {
      if (text::FindExact(text, "{$") == std::string::npos || text.find('}') == std::string::npos) break;
      const std::string tag = ExtractTagBlock(text, "{$", "}");
      if (tag.empty()) break;  // a "}" only before the first "{$": nothing can change
      const std::string name = TextBetween(tag, "{$", "}");
      const std::string value = HtmlEscape(GetParam(name, request.params), true);
      const std::string lname = text::AsciiLower(name);
      // "12;x" for id ends the pass, leaving this tag and the remaining ones as written; "12a" is
      // no number either but holds neither character, so it is put in.
      if ((lname == "einsatznummer" || lname == "id") && !IsWholeNumber(value) &&
          (value.find(')') != std::string::npos || value.find(';') != std::string::npos))
        break;
      // A request value must not shape the path of a file tag.
      RefuseFileTagsFor(text, tag, value, fileKey);
      // Must come after RefuseFileTagsFor: once the tag is replaced, the value can no longer be
      // told from the template's own text.
      text = ReplaceAllText(tag, value, text);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei MakeParams: ") + e.what());
    return input;
  }
  return text;
}

std::string RemoveIflageMarkers(const std::string& text) {
  return ReplaceAllText("{endiflage}", "", ReplaceAllText("{iflage}", "", text));
}

namespace {

// {if}"left"OP"right"{then}text{endif}: the then-text or nothing; nullopt
// for a block the grammar does not fit (the pass ends there).
std::optional<std::string> ConditionResult(const std::string& block) {
  // For {if}"a"=="b"{then}x{endif} the first quote and the last character are cut off, leaving
  // a"=="b. The operators are searched with their inner quotes, so this splits into a and b, and a
  // bare = inside a value does not split.
  std::string condition = TextBetween(block, "{if}", "{then}");
  std::size_t quote = condition.find('"');
  if (quote != std::string::npos) condition.erase(0, quote + 1);
  if (!condition.empty()) condition.pop_back();
  auto split = [&](std::string_view op, std::string& left, std::string& right) {
    std::size_t at = condition.find(op);
    if (at == std::string::npos) return false;
    left = condition.substr(0, at);
    right = condition.substr(at + op.size());
    return true;
  };
  std::string left, right;
  bool result;
  // Equality compares text, so "07" and "7" differ; only > and < compare numbers, where "10" is
  // greater than "9".
  if (split("\"==\"", left, right)) {
    result = left == right;
  } else if (split("\"<>\"", left, right)) {
    result = left != right;
  } else if (split("\">\"", left, right) || split("\"<\"", left, right)) {
    // ">" was tried first, so if it occurs at all it is the operator that split the condition.
    const bool greater = condition.find("\">\"") != std::string::npos;
    auto a = ToWholeNumber(left);
    auto b = ToWholeNumber(right);
    if (!a || !b) return std::nullopt;  // not numbers: the pass ends here
    result = greater ? *a > *b : *a < *b;
  } else {
    return std::nullopt;  // no operator: this block and all later ones stay
  }
  // A false condition gives an empty text, which removes the block, unlike nullopt, which ends the
  // pass.
  return result ? TextBetween(block, "{then}", "{endif}") : std::string();
}

constexpr BlockPass kConditions{"{if}", "{endif}", 5001, false};
constexpr BlockPass kNobr{"{nobr}", "{/nobr}", 5001, true};
constexpr BlockPass kStop{"{stop}", "{/stop}", 5001, true};

}  // namespace

std::string ExpandConditions(std::string text) {
  if (ContainsText(text, "{iflage}")) text = RemoveIflageMarkers(text);
  if (!ContainsText(text, "{if}")) return text;
  return ExpandBlocks(std::move(text), kConditions, ConditionResult);
}

// The order matters: {stop} needs "###" as its cutting mark, so the marks left over are removed
// only afterwards. {stop}abc###def{/stop} becomes abc <b>[...]</b>, and a block without the mark
// just loses its tags.
std::string ExpandNobrStop(std::string text, std::string_view templatePath) {
  if (ContainsText(text, "{nobr}") && ContainsText(text, "{/nobr}"))
    text = ExpandBlocks(std::move(text), kNobr, [](const std::string& block) -> std::optional<std::string> {
      return ReplaceAllText("<br>", "", TextBetween(block, "{nobr}", "{/nobr}"));
    });
  if (ContainsText(text, "{stop}") && ContainsText(text, "{/stop}"))
    text = ExpandBlocks(std::move(text), kStop, [](const std::string& block) -> std::optional<std::string> {
      std::string inner = TextBetween(block, "{stop}", "{/stop}");
      std::size_t cut = inner.find("###");
      if (cut != std::string::npos) inner = inner.substr(0, cut) + " <b>[...]</b>";
      return inner;
    });
  if (!ContainsText(templatePath, "neue_nachricht")) ReplaceAllExactIn(text, "###", "");
  return text;
}

}  // namespace vek
