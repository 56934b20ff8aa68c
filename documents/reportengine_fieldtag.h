// Field tags of the protocol template engine (documents/reportengine.h):
// "<%" + column + "|" + option + "|" + ... + "%>" read into the column and
// its options, and the fitting of a text to a LENGTH. No database here: the
// engine's field templates write the row's values with these.
#pragma once

#include <string>

namespace vek::protokoll {

struct FieldOptions {
  long long length = 0;
  std::string defaultText;
  std::string trueText = "Ja";
  std::string falseText = "Nein";
  std::string format = "0,0";
  std::string formatDate = "DD.MM.YYYY HH:NN:SS";
  bool boolean = false;
};

struct FieldTag {
  std::string column;
  FieldOptions options;
};

// The column and options of a tag (with its "<%" and "%>"). The options are
// examined from the last to the first; one option that is none of the known
// ones is the DEFAULT text, two are the TRUE and FALSE texts with BOOL on.
// Raises std::invalid_argument for a LENGTH that is no whole number and
// std::runtime_error for one above kMaxFieldLength.
inline constexpr long long kMaxFieldLength = 100000;
FieldTag ReadFieldTag(const std::string& tag);

// A text cut to length characters and padded with blanks to exactly that
// (a length of 0 or less leaves it as it is).
std::string FitLength(std::string value, long long length);

}  // namespace vek::protokoll
