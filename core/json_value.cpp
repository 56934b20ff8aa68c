#include "core/json_value.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/validutf8.h"

namespace vek {

JsonValue::JsonValue() = default;
JsonValue::JsonValue(Kind kind) : kind_(kind) {}

JsonValue JsonValue::MakeNumber(std::string text) {
  JsonValue v(Kind::Number);
  v.text_ = std::move(text);
  return v;
}

JsonValue JsonValue::MakeString(std::string text) {
  JsonValue v(Kind::String);
  v.text_ = std::move(text);
  return v;
}

const JsonValue* JsonValue::Member(std::string_view name) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const JsonMember& m : members_)
    if (m.name == name) return &m.value;
  return nullptr;
}

std::string JsonValue::ValueText() const {
  switch (kind_) {
    case Kind::Null: return "null";
    case Kind::False: return "false";
    case Kind::True: return "true";
    case Kind::Number:
    case Kind::String: return text_;
    case Kind::Array:
    case Kind::Object: break;
  }
  return {};
}

std::string JsonValue::TakeValueText() {
  if (kind_ == Kind::Number || kind_ == Kind::String) return std::move(text_);
  return ValueText();
}

namespace {

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  // A value made in code may hold bytes that are not UTF-8; they go out as
  // U+FFFD (parsed values are always valid).
  for (char c : text::ValidUtf8(s)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  out += '"';
}

// Recursive; the parser's depth limit bounds the recursion.
void AppendJson(std::string& out, const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: out += "null"; break;
    case JsonValue::Kind::False: out += "false"; break;
    case JsonValue::Kind::True: out += "true"; break;
    case JsonValue::Kind::Number: out += v.text(); break;
    case JsonValue::Kind::String: AppendQuoted(out, v.text()); break;
    case JsonValue::Kind::Array: {
      out += '[';
      bool first = true;
      for (const JsonValue& e : v.elements()) {
        if (!first) out += ',';
        first = false;
        AppendJson(out, e);
      }
      out += ']';
      break;
    }
    case JsonValue::Kind::Object: {
      out += '{';
      bool first = true;
      for (const JsonMember& m : v.members()) {
        if (!first) out += ',';
        first = false;
        AppendQuoted(out, m.name);
        out += ':';
        AppendJson(out, m.value);
      }
      out += '}';
      break;
    }
  }
}

// Length of the JSON number at the start of s (minus, integer part,
// fraction, exponent), 0 when none begins there.
std::size_t NumberLength(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return 0;
  }
  if (i < s.size() && s[i] == '.') {
    const std::size_t dot = i++;
    if (!digits()) return dot;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    const std::size_t e = i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return e;
  }
  return i;
}

// The reader refuses numbers beyond the range of a double even where it
// hands numbers on as their text. Such numbers (every one with an exponent,
// and every one of 300 characters or more) are read in a copy of the text
// in which each stands as a number of its length that the reader takes
// ("0.000…"); the builder puts their own text back, by their place among the
// numbers. Positions in the text stay as they are. Nothing is copied for a
// text without such numbers.
struct NumberTexts {
  std::string text;                                    // the copy, empty when none was needed
  std::vector<std::pair<std::size_t, std::string>> own;  // number's place -> its text
};

NumberTexts SetAsideLargeNumbers(std::string_view json) {
  NumberTexts out;
  std::size_t place = 0;
  for (std::size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (c == '"') {  // a string up to its closing quote
      for (++i; i < json.size() && json[i] != '"'; ++i)
        if (json[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    const std::size_t n = NumberLength(json.substr(i));
    if (n == 0) {
      ++i;
      continue;
    }
    const std::string_view number = json.substr(i, n);
    if (n >= 3 && (n >= 300 || number.find_first_of("eE") != std::string_view::npos)) {
      if (out.text.empty()) out.text.assign(json);
      out.text.replace(i, n, "0." + std::string(n - 2, '0'));
      out.own.emplace_back(place, std::string(number));
    }
    ++place;
    i += n;
  }
  return out;
}

// SAX handler that builds the document. Open containers live on a stack of
// their own; a finished value goes into the container below it (or becomes
// the root).
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  // With onElement, the elements of a root array go to it one by one as
  // they are read instead of into the array.
  Builder(std::size_t maxDepth, const NumberTexts& numbers, const JsonElementSink* onElement)
      : maxDepth_(maxDepth), numbers_(numbers), onElement_(onElement) {}
  bool Null() { return Add(JsonValue(JsonValue::Kind::Null)); }
  bool Bool(bool b) { return Add(JsonValue(b ? JsonValue::Kind::True : JsonValue::Kind::False)); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    const std::size_t place = place_++;
    if (next_ < numbers_.own.size() && numbers_.own[next_].first == place)
      return Add(JsonValue::MakeNumber(numbers_.own[next_++].second));
    return Add(JsonValue::MakeNumber(std::string(s, n)));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (HoldsSurrogate(s, n)) return false;
    return Add(JsonValue::MakeString(std::string(s, n)));
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (HoldsSurrogate(s, n)) return false;
    keys_.emplace_back(s, n);
    return true;
  }
  bool StartObject() { return Open(JsonValue::Kind::Object); }
  bool StartArray() { return Open(JsonValue::Kind::Array); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool tooDeep() const { return tooDeep_; }
  bool surrogate() const { return surrogate_; }
  JsonValue TakeRoot() { return std::move(root_); }

 private:
  // The reader checks the bytes of the text, but it turns a lone low
  // surrogate escape ("\udc00") into the bytes ED B0 80, which are not
  // UTF-8: such a string is refused like a lone high surrogate.
  bool HoldsSurrogate(const char* s, rapidjson::SizeType n) {
    for (rapidjson::SizeType i = 0; i + 1 < n; ++i)
      if (static_cast<unsigned char>(s[i]) == 0xED && static_cast<unsigned char>(s[i + 1]) >= 0xA0) {
        surrogate_ = true;
        return true;
      }
    return false;
  }
  bool Open(JsonValue::Kind kind) {
    if (open_.size() >= maxDepth_) {
      tooDeep_ = true;
      return false;
    }
    open_.emplace_back(kind);
    return true;
  }
  bool Close() {
    JsonValue done = std::move(open_.back());
    open_.pop_back();
    return Add(std::move(done));
  }
  bool Add(JsonValue v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return true;
    }
    JsonValue& parent = open_.back();
    if (onElement_ && open_.size() == 1 && parent.IsArray()) {
      (*onElement_)(v);
      return true;
    }
    if (parent.IsArray()) {
      parent.elements().push_back(std::move(v));
    } else {
      parent.members().push_back(JsonMember{std::move(keys_.back()), std::move(v)});
      keys_.pop_back();
    }
    return true;
  }

  std::vector<JsonValue> open_;
  std::vector<std::string> keys_;
  JsonValue root_;
  std::size_t maxDepth_;
  const NumberTexts& numbers_;
  const JsonElementSink* onElement_;
  std::size_t place_ = 0;  // of the next number among all numbers of the text
  std::size_t next_ = 0;   // in numbers_.own
  bool tooDeep_ = false;
  bool surrogate_ = false;
};

}  // namespace

bool IsJsonNumber(std::string_view text) { return !text.empty() && NumberLength(text) == text.size(); }

std::string JsonValue::ToJson() const {
  std::string out;
  AppendJson(out, *this);
  return out;
}

namespace {

std::optional<JsonValue> Parse(std::string_view text, const JsonElementSink* onElement, std::string* error,
                               std::size_t maxDepth) {
  auto fail = [&](std::string why) -> std::optional<JsonValue> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  // The reader takes a NUL byte for the end of the input; raw NUL is never
  // part of well-formed JSON, so refuse it before it can hide trailing text.
  if (std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    return fail("Ungültiges Zeichen an Position " + std::to_string(nul));

  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                              rapidjson::kParseNumbersAsStringsFlag;
  const NumberTexts numbers = SetAsideLargeNumbers(text);
  const std::string_view read = numbers.own.empty() ? text : std::string_view(numbers.text);
  rapidjson::MemoryStream stream(read.data(), read.size());
  rapidjson::Reader reader;
  Builder builder(maxDepth, numbers, onElement);
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (!result) {
    if (builder.tooDeep()) return fail("JSON ist zu tief verschachtelt (mehr als " +
                                       std::to_string(maxDepth) + " Ebenen)");
    const rapidjson::ParseErrorCode code =
        builder.surrogate() ? rapidjson::kParseErrorStringUnicodeSurrogateInvalid : result.Code();
    return fail(std::string(rapidjson::GetParseError_En(code)) + " (Position " +
                std::to_string(result.Offset()) + ")");
  }
  if (error) error->clear();
  return builder.TakeRoot();
}

}  // namespace

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error, std::size_t maxDepth) {
  return Parse(text, nullptr, error, maxDepth);
}

std::optional<JsonValue> ParseJsonArrayElements(std::string_view text, const JsonElementSink& onElement,
                                                std::string* error, std::size_t maxDepth) {
  return Parse(text, &onElement, error, maxDepth);
}

}  // namespace vek
