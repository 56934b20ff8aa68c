/*
 * Splits a field tag at its bars into a column and option texts, sorts the options by the key
 * words found in them, and fits a finished text to a width. ReadFieldTag does the cutting and
 * hands the pieces to ReadOptions, whose length the caller later passes to FitLength. Nothing is
 * kept between calls.
 */
#include "documents/reportengine_fieldtag.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/wholenumber.h"
#include "platform/text.h"

namespace vek::protokoll {

namespace {

// The option text without the first occurrence of its key.
std::string WithoutKey(const std::string& option, std::string_view key) {
  std::string value = option;
  // The search ignores case but runs on the original text, so the value keeps its spelling:
  // "default=Nein" gives "Nein".
  const std::size_t at = text::FindNoCase(value, key);
  if (at != std::string::npos) value.erase(at, key.size());
  return value;
}

FieldOptions ReadOptions(std::vector<std::string> options) {
  FieldOptions o;
  std::vector<std::string> rest;  // the options not recognised, in their order
  // Running backwards lets the leftmost of two equal keys win, as it is stored last:
  // "LENGTH=5|LENGTH=9" gives 5.
  for (std::size_t i = options.size(); i-- > 0;) {
    const std::string& option = options[i];
    const std::string upper = text::AsciiUpper(option);
    if (upper.find("LENGTH=") != std::string::npos) {
      o.length = WholeNumberOrRaise(WithoutKey(option, "LENGTH="));
      // A field is a part of a line: a runaway width would pad the text
      // with gigabytes of blanks.
      if (o.length > kMaxFieldLength)
        throw std::runtime_error("LENGTH=" + std::to_string(o.length) + " ist zu groß (höchstens " +
                                 std::to_string(kMaxFieldLength) + ")");
    } else if (upper.find("DEFAULT=") != std::string::npos) {
      o.defaultText = WithoutKey(option, "DEFAULT=");
    } else if (upper.find("TRUE=") != std::string::npos) {
      o.trueText = WithoutKey(option, "TRUE=");
    } else if (upper.find("FALSE=") != std::string::npos) {
      o.falseText = WithoutKey(option, "FALSE=");
    } else if (upper.find("FORMAT=") != std::string::npos) {
      o.format = WithoutKey(option, "FORMAT=");
    } else if (upper.find("FORMATDATE=") != std::string::npos) {
      // BOOL is tested after the keys with "=", so "TRUE=Bool" is still a TRUE text.
      o.formatDate = WithoutKey(option, "FORMATDATE=");
    } else if (upper.find("BOOL") != std::string::npos) {
      o.boolean = true;
    } else {
      rest.insert(rest.begin(), option);
    }
  }
  // This runs after the loop, so a bare text replaces a DEFAULT= value. Three or more bare texts
  // are ignored.
  if (rest.size() == 1) {
    o.defaultText = rest[0];
  } else if (rest.size() == 2) {
    o.trueText = rest[0];
    o.falseText = rest[1];
    o.boolean = true;
  }
  return o;
}

}  // namespace

FieldTag ReadFieldTag(const std::string& tag) {
  const std::string inner = tag.substr(2, tag.size() - 4);
  const std::size_t bar = inner.find('|');
  const std::string column = inner.substr(0, bar);
  std::vector<std::string> options;
  if (bar != std::string::npos) {
    std::size_t from = bar + 1;
    for (;;) {
      const std::size_t next = inner.find('|', from);
      // A bar at the end yields an empty option, which counts as a bare text.
      options.push_back(inner.substr(from, next == std::string::npos ? std::string::npos : next - from));
      if (next == std::string::npos) break;
      from = next + 1;
    }
  }
  return {column, ReadOptions(std::move(options))};
}

std::string FitLength(std::string value, long long length) {
  if (length <= 0) return value;
  const auto n = static_cast<std::size_t>(length);
  // Characters are counted, not bytes: "Köln" at length 5 gets one blank although it has five
  // bytes.
  const std::size_t have = text::Utf8Length(value);
  if (have > n) return text::Utf8Left(value, n);
  value.append(n - have, ' ');
  return value;
}

}  // namespace vek::protokoll
