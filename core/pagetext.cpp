#include "core/pagetext.h"

#include "platform/text.h"

namespace vek {

namespace {

template <typename Find>
std::string ReplaceLoop(std::string_view text, std::string_view search,
                        std::string_view replacement, bool all, Find find) {
  if (search.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t at = find(text, search, pos);
    if (at == std::string_view::npos) break;
    if (out.empty()) out.reserve(text.size());
    out.append(text.substr(pos, at - pos));
    out.append(replacement);
    pos = at + search.size();
    if (!all) break;
  }
  if (pos == 0) return std::string(text);
  out.append(text.substr(pos));
  return out;
}

std::size_t FindExact(std::string_view hay, std::string_view needle, std::size_t from) {
  return hay.find(needle, from);
}

}  // namespace

std::string ReplaceAllText(std::string_view search, std::string_view replacement,
                           std::string_view text) {
  return ReplaceLoop(text, search, replacement, true, text::FindNoCase);
}

std::string ReplaceAllExact(std::string_view text, std::string_view search,
                            std::string_view replacement) {
  return ReplaceLoop(text, search, replacement, true, FindExact);
}

std::string ReplaceFirstText(std::string_view text, std::string_view search,
                             std::string_view replacement) {
  return ReplaceLoop(text, search, replacement, false, text::FindNoCase);
}

std::string ReplaceFirstExact(std::string_view text, std::string_view search,
                              std::string_view replacement) {
  return ReplaceLoop(text, search, replacement, false, FindExact);
}

std::string ReplaceFirstTextUnicode(std::string_view text, std::string_view search,
                                    std::string_view replacement) {
  if (search.empty()) return std::string(text);
  std::size_t length = 0;
  const std::size_t at = text::FindNoCaseUnicode(text, search, 0, &length);
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() - length + replacement.size());
  out.append(text.substr(0, at));
  out.append(replacement);
  out.append(text.substr(at + length));
  return out;
}

bool ContainsText(std::string_view text, std::string_view search) {
  return text::FindNoCase(text, search) != std::string_view::npos;
}

std::string JoinLinesCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      out.append(text.substr(i));
      out += "\r\n";
      break;
    }
    out.append(text.substr(i, end - i));
    out += "\r\n";
    i = end + 1;
    if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
  }
  return out;
}

}  // namespace vek
