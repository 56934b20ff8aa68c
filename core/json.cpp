/*
 * Writes JSON pairs and reads values out of JSON by path. The writers append to a caller's buffer
 * and share one escaping pass; the variants that return a string wrap them. The JSONGet readers
 * parse their text on each call, while the JSONTree readers take a document already parsed; both
 * follow dotted paths through WalkDotted and share the number converters. The JSONValue readers
 * use a second path form with brackets. The getters answer a failed lookup with a default instead
 * of an exception, so a caller often cannot tell a missing value from a stored default.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <variant>
#include <vector>

#include "core/pagetext.h"
#include "platform/clock.h"
#include "platform/germanformat.h"
#include "platform/text.h"
#include "platform/validutf8.h"

namespace vek {

namespace {

// The name goes out as it is, so it must not contain quotes, backslashes or control characters.
void AppendPairStart(std::string& out, std::string_view name) {
  out += '"';
  out += name;
  out += "\": ";
}

std::string WithoutQuotes(std::string text) {
  std::erase(text, '"');
  return text;
}

// Where a dotted path led: a node of a parsed document, or plain text (the
// value text of a scalar met on the way).
struct PathHit {
  // Borrowed from the document walked or from docs, so a hit must not outlive either. When it is
  // null, plain holds the answer, and an empty plain is also what a failed walk returns.
  const JsonValue* node = nullptr;
  std::string plain;
};

// Empty parts are kept: "a..b" gives "a", "" and "b". An empty path gives one empty part, so the
// result has at least one element. The views point into the path.
std::vector<std::string_view> SplitDotted(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(path.substr(start));
      return parts;
    }
    parts.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
}

// Follows the dotted path from a parsed value. Documents parsed on the way
// (from the text of a plain value) are kept in `docs`, which the hit may
// point into.
PathHit WalkDotted(const JsonValue* v, const std::vector<std::string_view>& parts,
                   std::deque<JsonValue>& docs) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool more = i + 1 < parts.size();
    if (v->IsArray()) {
      std::optional<std::int64_t> index = ParseWholeNumber(part);
      // Compared as signed 64-bit numbers before the cast, so -1 is refused and cannot turn into a
      // huge index.
      if (!index || *index < 0 || *index >= static_cast<std::int64_t>(v->elements().size())) return {};
      v = &v->elements()[static_cast<std::size_t>(*index)];
    } else if (v->IsObject()) {
      v = v->Member(part);
      if (!v) return {};
    } else {
      std::string plain = WithoutQuotes(v->ValueText());
      if (!more || plain.empty()) return PathHit{nullptr, std::move(plain)};
      // The rest of the path goes on in the plain text, read as JSON anew.
      std::optional<JsonValue> again = ParseJson(plain);
      if (!again) return {};
      // The caller owns docs, so a node found in a text parsed here stays valid after the return.
      docs.push_back(std::move(*again));
      v = &docs.back();
    }
  }
  return PathHit{v, {}};
}

// A node is written as JSON, so a string brings its quotes along; JSONGetString takes them off.
std::string HitText(const PathHit& hit) { return hit.node ? hit.node->ToJson() : hit.plain; }

// Path of the parsed-value readers: names joined by ".", elements as [n].
using PathStep = std::variant<std::string, std::size_t>;

// "a[2].b" gives the name "a", the index 2 and the name "b". "a.", ".a", "a..b" and an unclosed
// "[" are refused as a whole. An empty path gives no steps and so names the starting value itself.
std::optional<std::vector<PathStep>> ParseMemberPath(std::string_view path) {
  std::vector<PathStep> steps;
  std::size_t i = 0;
  const std::size_t n = path.size();
  bool needStep = false;  // after a "."
  while (i < n) {
    if (path[i] == '[') {
      std::size_t close = path.find(']', i);
      if (close == std::string_view::npos) return std::nullopt;
      std::string_view inner = path.substr(i + 1, close - i - 1);
      // The quoted form allows a name with a dot, as in ['x.y']. The name still cannot hold "]",
      // because the first one ends the step.
      if (inner.size() >= 2 && (inner.front() == '\'' || inner.front() == '"') && inner.back() == inner.front()) {
        steps.emplace_back(std::string(inner.substr(1, inner.size() - 2)));
      } else {
        std::optional<std::int64_t> index = ParseWholeNumber(inner);
        // "-0" and "+1" are not below zero, so the range test alone could not turn them away; the
        // sign is checked in the text.
        if (!index || *index < 0 || inner.front() == '+' || inner.front() == '-') return std::nullopt;
        steps.emplace_back(static_cast<std::size_t>(*index));
      }
      i = close + 1;
    } else {
      std::size_t end = path.find_first_of(".[", i);
      if (end == std::string_view::npos) end = n;
      if (end == i) return std::nullopt;  // empty name
      steps.emplace_back(std::string(path.substr(i, end - i)));
      i = end;
    }
    needStep = false;
    if (i < n && path[i] == '.') {
      ++i;
      needStep = true;
    }
  }
  if (needStep) return std::nullopt;
  return steps;
}

// A null start, a malformed path and a missing element all give null, so callers need a single
// check.
const JsonValue* FindByMemberPath(const JsonValue* value, std::string_view path) {
  if (!value) return nullptr;
  std::optional<std::vector<PathStep>> steps = ParseMemberPath(path);
  if (!steps) return nullptr;
  for (const PathStep& step : *steps) {
    if (const std::string* name = std::get_if<std::string>(&step)) {
      value = value->Member(*name);
    } else {
      std::size_t index = std::get<std::size_t>(step);
      value = value->IsArray() && index < value->elements().size() ? &value->elements()[index] : nullptr;
    }
    if (!value) return nullptr;
  }
  return value;
}

// The number readers of the getters, on the value text.
int IntFromText(const std::string& s) {
  std::optional<std::int64_t> n = ParseWholeNumber(s);
  // A number outside the range of int becomes 0 and is not wrapped: "3000000000" is above
  // 2147483647 and gives 0.
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(*n);
}

double FloatFromText(const std::string& s) {
  std::string_view v = s;
  // std::from_chars accepts no leading plus, so one is removed; a second one makes the text
  // invalid.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  if (v.empty() || v.front() == '+') return 0;
  // Only decimal forms: no hexadecimal, no inf or nan words.
  for (char c : v)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return 0;
  double d = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
  // The whole text must be used up. "1.5e3" gives 1500, while "1.5-" passes the character check
  // but stops before the "-" and gives 0.
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) return 0;
  return d;
}

// Falls back to the current local time when the text is no whole number or the conversion refuses
// it, so a result near now may mean a missing value.
std::tm DateTimeFromText(const std::string& s) {
  std::optional<std::int64_t> n = ParseWholeNumber(s);
  if (n) {
    if (std::optional<std::tm> t = UnixToDateTime(*n)) return *t;
  }
  return clock::LocalTime(clock::Now());
}

// The replacements of JSONEscape, with or without slash and double quote,
// appended to out. They touch disjoint characters and add none that a later
// one would replace, so one pass gives the same text as one after the
// other. Bytes that are not UTF-8 (a stored lone surrogate, a stray byte)
// become U+FFFD: every reader refuses them inside a JSON text. Runs without
// a character to replace are appended whole.
void AppendEscaped(std::string& out, std::string_view text, bool slashAndQuote) {
  // Declared outside the block because text may point into it until the end of the function.
  std::string repaired;
  if (!text::IsValidUtf8(text)) {
    repaired = text::ValidUtf8(text);
    text = repaired;
  }
  // Start of the part not yet copied. For "a<b" the "<" at 1 appends "a" and "&lt;" and moves run
  // to 2; the final append adds "b".
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view with;
    switch (text[i]) {
      case '\\': with = "\\\\"; break;
      case '/': with = slashAndQuote ? "\\/" : ""; break;
      case '"': with = slashAndQuote ? "\\\"" : ""; break;
      case '\b': with = "\\b"; break;
      case '\f': with = "\\f"; break;
      case '\n': with = "\\n"; break;
      case '\r': with = "\\r"; break;
      case '\t': with = "\\t"; break;
      case '<': with = "&lt;"; break;
      case '>': with = "&gt;"; break;
      default: continue;
    }
    // An empty replacement means the character stays: it remains in the current run and is copied
    // with it.
    if (with.empty()) continue;
    out.append(text.data() + run, i - run);
    out += with;
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string EscapeText(std::string_view text, bool slashAndQuote) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  AppendEscaped(out, text, slashAndQuote);
  return out;
}

}  // namespace

std::string JSONEscape(std::string_view text) { return EscapeText(text, true); }

std::string JSONExportEscape(std::string_view text) { return EscapeText(text, false); }

std::string JSONUnescape(std::string_view text) {
  std::string s = ReplaceAllExact(text, "\\\\", "\\");
  s = ReplaceAllExact(s, "\\/", "/");
  s = ReplaceAllExact(s, "\\\"", "\"");
  s = ReplaceAllExact(s, "\\b", "\b");
  s = ReplaceAllExact(s, "\\f", "\f");
  s = ReplaceAllExact(s, "\\n", "\n");
  s = ReplaceAllExact(s, "\\r", "\r");
  s = ReplaceAllExact(s, "\\t", "\t");
  return JSONAnglesBack(s);
}

std::string JSONAnglesBack(std::string_view text) {
  std::string s = ReplaceAllExact(text, "&lt;", "<");
  return ReplaceAllExact(s, "&gt;", ">");
}

// Adds to the caller's buffer directly, which saves the temporary string that JSONEscape returns.
void AppendJSONEscape(std::string& out, std::string_view text) { AppendEscaped(out, text, true); }

void AppendJSONPairString(std::string& out, std::string_view name, std::string_view value) {
  AppendPairStart(out, name);
  out += '"';
  AppendEscaped(out, value, true);
  out += '"';
}

void AppendJSONPairDateTime(std::string& out, std::string_view name, const std::tm& dateTime) {
  AppendPairStart(out, name);
  char buf[24];
  // Written as a bare number without quotes. A 64-bit integer needs at most 20 characters, so the
  // buffer has room.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, DateTimeToUnix(dateTime)).ptr);
}

void AppendJSONPairFloat(std::string& out, std::string_view name, double value) {
  AppendPairStart(out, name);
  // JSON has no notation for infinity or NaN; null keeps the document parseable.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The general format of the service with its decimal comma; there is no
  // grouping, so the comma is the decimal point.
  const std::size_t at = out.size();
  // Only the part from at onwards is changed, so commas already in the buffer survive: 1.5 arrives
  // as "1,5" and ends as "1.5".
  out += german::FormatFloat(value);
  for (std::size_t i = at; i < out.size(); ++i)
    if (out[i] == ',') out[i] = '.';
}

void AppendJSONPairInt(std::string& out, std::string_view name, std::int32_t value) {
  AppendPairStart(out, name);
  char buf[16];
  // The longest value, -2147483648, has 11 characters and fits the buffer.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

std::string JSONPairString(std::string_view name, std::string_view value) {
  std::string out;
  AppendJSONPairString(out, name, value);
  return out;
}

std::string JSONPairDateTime(std::string_view name, const std::tm& dateTime) {
  std::string out;
  AppendJSONPairDateTime(out, name, dateTime);
  return out;
}

std::string JSONPairFloat(std::string_view name, double value) {
  std::string out;
  AppendJSONPairFloat(out, name, value);
  return out;
}

std::string JSONPairInt(std::string_view name, std::int32_t value) {
  std::string out;
  AppendJSONPairInt(out, name, value);
  return out;
}

std::string StripJSONWhitespace(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool inString = false;
  bool escaped = false;
  for (char c : json) {
    if (inString) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '"') inString = true;
    out += c;
  }
  return out;
}

std::string JSONPath(std::string_view json, std::string_view path) {
  std::optional<JsonValue> doc = ParseJson(json);
  if (!doc) return {};
  // Has to live until HitText has read the hit, which may point into it.
  std::deque<JsonValue> docs;
  return HitText(WalkDotted(&*doc, SplitDotted(path), docs));
}

std::string JSONGetString(std::string_view json, std::string_view path) {
  try {
    std::string s = JSONPath(StripJSONWhitespace(json), path);
    // A lone quote has no pair to remove and gives empty text.
    if (!s.empty() && s.front() == '"') s = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
    s = ReplaceAllExact(s, "\\/", "/");
    s = ReplaceAllExact(s, "\\\\", "\\");
    // Compared after the quotes are gone, so a JSON null and the string "null" both read as empty.
    if (s == "null") return {};
    return s;
  } catch (...) {
    return {};
  }
}

int JSONGetInt(std::string_view json, std::string_view path) { return IntFromText(JSONGetString(json, path)); }

double JSONGetFloat(std::string_view json, std::string_view path) {
  return FloatFromText(JSONGetString(json, path));
}

std::tm JSONGetDateTime(std::string_view json, std::string_view path) {
  return DateTimeFromText(JSONGetString(json, path));
}

// Suits reading several values from one document, since the text is parsed only once by the
// caller.
std::string JSONTreeText(const JsonValue& doc, std::string_view path) {
  try {
    std::deque<JsonValue> docs;
    const PathHit hit = WalkDotted(&doc, SplitDotted(path), docs);
    std::string s;
    if (!hit.node) {
      s = hit.plain;
    } else if (hit.node->IsArray() || hit.node->IsObject()) {
      // Arrays and objects come back as JSON text, scalars as their value text without quotes to
      // strip. A null node leaves s empty.
      s = hit.node->ToJson();
    } else if (!hit.node->IsNull()) {
      s = hit.node->ValueText();
    }
    if (s == "null") return {};
    return s;
  } catch (...) {
    return {};
  }
}

int JSONTreeInt(const JsonValue& doc, std::string_view path) { return IntFromText(JSONTreeText(doc, path)); }

double JSONTreeFloat(const JsonValue& doc, std::string_view path) {
  return FloatFromText(JSONTreeText(doc, path));
}

std::tm JSONTreeDateTime(const JsonValue& doc, std::string_view path) {
  return DateTimeFromText(JSONTreeText(doc, path));
}

int JSONGetArrayCount(std::string_view json, std::string_view path) {
  try {
    std::optional<JsonValue> doc = ParseJson(StripJSONWhitespace(json));
    if (!doc) return 0;
    std::deque<JsonValue> docs;
    PathHit hit = WalkDotted(&*doc, SplitDotted(path), docs);
    // A node that is not an array, an object for example, counts as 0, the same as an empty array
    // or a failed parse.
    if (hit.node) return hit.node->IsArray() ? static_cast<int>(hit.node->elements().size()) : 0;
    // A plain text at the end of the path is read as JSON once more.
    std::optional<JsonValue> again = ParseJson(hit.plain);
    return again && again->IsArray() ? static_cast<int>(again->elements().size()) : 0;
  } catch (...) {
    return 0;
  }
}

std::string JSONValueText(const JsonValue* value, std::string_view path, std::string_view def) {
  try {
    const JsonValue* v = FindByMemberPath(value, path);
    if (!v) return std::string(def);
    // Arrays are joined from their elements: [1,2,3] gives "1, 2, 3". An empty array gives empty
    // text and not def, because the path was found.
    if (!v->IsArray()) return v->ValueText();
    std::string out;
    bool first = true;
    for (const JsonValue& e : v->elements()) {
      if (!first) out += ", ";
      first = false;
      out += e.ValueText();
    }
    return out;
  } catch (...) {
    return std::string(def);
  }
}

int JSONValueInt(const JsonValue* value, std::string_view path) {
  try {
    const JsonValue* v = FindByMemberPath(value, path);
    // Failure is -1 here, unlike the 0 of JSONGetInt and JSONTreeInt, so a stored -1 looks the
    // same as a missing value.
    if (!v) return -1;
    std::optional<std::int64_t> n = ParseWholeNumber(v->ValueText());
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(*n);
  } catch (...) {
    return -1;
  }
}

}  // namespace vek
