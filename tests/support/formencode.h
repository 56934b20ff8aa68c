// application/x-www-form-urlencoded of name/value pairs, as a browser sends
// a form: every byte but letters, digits and "-_.~" as %HH.
#pragma once

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace vektest {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

inline std::string FormEncode(const FormPairs& pairs) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    for (const std::string* s : {&name, &value}) {
      for (unsigned char c : *s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
          out += static_cast<char>(c);
        } else {
          out += '%';
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
      }
      if (s == &name) out += '=';
    }
  }
  return out;
}

}  // namespace vektest
