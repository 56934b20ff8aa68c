/*
 * Splits a header value at its semicolons without changing it. HeaderMainValue returns a view into
 * the caller's text, which must outlive it, while HeaderParameter walks from one semicolon to the
 * next and returns its match as a copy. Names are compared by ASCII letters alone, independent of
 * the locale.
 */
#include "platform/headerparams.h"

namespace vek::http {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string_view HeaderMainValue(std::string_view value) {
  return TrimBlanks(value.substr(0, value.find(';')));
}

std::optional<std::string> HeaderParameter(std::string_view value, std::string_view name) {
  std::size_t pos = value.find(';');
  while (pos != std::string_view::npos && pos < value.size()) {
    ++pos;  // behind the ";"
    // The parameter's name up to "=" or the next ";".
    std::size_t end = pos;
    while (end < value.size() && value[end] != '=' && value[end] != ';') ++end;
    const std::string_view paramName = TrimBlanks(value.substr(pos, end - pos));
    // The semicolon found here starts the next round, so in "a; b; c=1" the bare b is passed over
    // and c is still found.
    if (end >= value.size() || value[end] == ';') {  // a name without a value
      pos = end < value.size() ? end : std::string_view::npos;
      continue;
    }
    std::size_t at = end + 1;
    while (at < value.size() && IsBlank(value[at])) ++at;
    std::string paramValue;
    std::size_t next;
    if (at < value.size() && value[at] == '"') {
      const std::size_t close = value.find('"', at + 1);
      // Without a closing quote the value runs to the end of the text and the search ends with it.
      const std::size_t stop = close == std::string_view::npos ? value.size() : close;
      paramValue.assign(value.substr(at + 1, stop - at - 1));
      // The search resumes behind the closing quote, so a semicolon inside the quotes cannot start
      // a parameter.
      next = close == std::string_view::npos ? std::string_view::npos : value.find(';', close + 1);
    } else {
      next = value.find(';', at);
      paramValue.assign(TrimBlanks(value.substr(at, next == std::string_view::npos ? std::string_view::npos
                                                                                   : next - at)));
    }
    if (SameAscii(paramName, name)) return paramValue;
    pos = next;
  }
  return std::nullopt;
}

}  // namespace vek::http
