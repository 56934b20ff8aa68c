// A parsed JSON value: the small document model the JSON helpers read.
// Member order and duplicate members are kept, numbers keep the text they
// were written with, and numbers and strings stay apart.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

struct JsonMember;

class JsonValue {
 public:
  enum class Kind { Null, False, True, Number, String, Array, Object };

  // Out of line: the member list's type is complete only below.
  JsonValue();
  explicit JsonValue(Kind kind);
  static JsonValue MakeNumber(std::string text);
  static JsonValue MakeString(std::string text);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsArray() const { return kind_ == Kind::Array; }
  bool IsObject() const { return kind_ == Kind::Object; }
  bool IsString() const { return kind_ == Kind::String; }
  bool IsNumber() const { return kind_ == Kind::Number; }

  // String: its content with the escapes resolved; Number: as written.
  const std::string& text() const { return text_; }
  const std::vector<JsonValue>& elements() const { return elements_; }
  const std::vector<JsonMember>& members() const { return members_; }
  std::vector<JsonValue>& elements() { return elements_; }
  std::vector<JsonMember>& members() { return members_; }

  // The first member of that exact name; nullptr when there is none or this
  // is not an object.
  const JsonValue* Member(std::string_view name) const;

  // The value text: a string's content, a number as written, "true",
  // "false", "null"; an empty text for an object or an array.
  std::string ValueText() const;
  // The same taken out of the value (a string's or number's text is moved,
  // not copied); the value keeps its kind, its text is left empty.
  std::string TakeValueText();

  // The compact JSON form: no blanks, numbers as written, strings with
  // quotation mark, backslash, "/", \b, \f, \n, \r and \t escaped and every
  // other character unchanged.
  std::string ToJson() const;

 private:
  Kind kind_ = Kind::Null;
  std::string text_;
  std::vector<JsonValue> elements_;
  std::vector<JsonMember> members_;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// True when the text is exactly one JSON number as the grammar writes it
// ("-8.5", "1e3"; no blanks, no "+" in front, no decimal comma).
bool IsJsonNumber(std::string_view text);

// Parses one JSON text (UTF-8). Nothing when it is not well-formed JSON;
// then *error (when given) holds the reason. Nesting deeper than maxDepth
// objects and arrays is refused as well (the parser stops at the first
// container too deep, however deep the text goes on).
inline constexpr std::size_t kMaxJsonDepth = 512;
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr,
                                   std::size_t maxDepth = kMaxJsonDepth);

// Parses like ParseJson, but when the root is an array its elements go to
// onElement one by one, each as soon as it is read, and are not kept: a long
// array is never held whole beside its text (the root comes back as an
// empty array). Elements handed over before a fault further on in the text
// stay handed over; a caller that needs all or nothing undoes their effect
// itself (its transaction). A root of another kind is parsed whole and
// given back as ParseJson does. What onElement raises ends the parse and
// passes on unchanged.
using JsonElementSink = std::function<void(JsonValue& element)>;
std::optional<JsonValue> ParseJsonArrayElements(std::string_view text, const JsonElementSink& onElement,
                                                std::string* error = nullptr,
                                                std::size_t maxDepth = kMaxJsonDepth);

}  // namespace vek
