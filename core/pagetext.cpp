#include "core/pagetext.h"

#include <cstring>
#include <vector>

#include "platform/text.h"

namespace vek {

namespace {

// The places of search in text (all of them, or the first), left to right
// and not overlapping.
template <typename Find>
std::vector<std::size_t> Matches(std::string_view text, std::string_view search, bool all, Find find) {
  std::vector<std::size_t> at;
  if (search.empty()) return at;
  for (std::size_t pos = 0;;) {
    const std::size_t found = find(text, search, pos);
    if (found == std::string_view::npos) break;
    at.push_back(found);
    pos = found + search.size();
    if (!all) break;
  }
  return at;
}

// text with the matches replaced, written into out, which is made exactly
// as long as the result first: a page of megabytes costs the new text once,
// never a buffer that doubled while it grew.
void Splice(std::string& out, std::string_view text, std::size_t searchSize,
            std::string_view replacement, const std::vector<std::size_t>& at) {
  out.clear();
  out.reserve(text.size() - at.size() * searchSize + at.size() * replacement.size());
  std::size_t pos = 0;
  for (const std::size_t found : at) {
    out.append(text.substr(pos, found - pos));
    out.append(replacement);
    pos = found + searchSize;
  }
  out.append(text.substr(pos));
}

template <typename Find>
std::string ReplaceLoop(std::string_view text, std::string_view search,
                        std::string_view replacement, bool all, Find find) {
  const std::vector<std::size_t> at = Matches(text, search, all, find);
  if (at.empty()) return std::string(text);
  std::string out;
  Splice(out, text, search.size(), replacement, at);
  return out;
}

// In place: a text without the search text is not touched; one whose
// replacements are no longer than what they replace, or whose buffer has
// room for the longer ones, is changed where it lies.
template <typename Find>
bool ReplaceLoopIn(std::string& text, std::string_view search, std::string_view replacement,
                   bool all, Find find) {
  const std::vector<std::size_t> at = Matches(text, search, all, find);
  if (at.empty()) return false;
  if (replacement.size() <= search.size()) {
    std::size_t to = at.front();
    std::size_t from = at.front();
    for (std::size_t k = 0; k < at.size(); ++k) {
      if (from != to) std::memmove(text.data() + to, text.data() + from, at[k] - from);
      to += at[k] - from;
      std::memcpy(text.data() + to, replacement.data(), replacement.size());
      to += replacement.size();
      from = at[k] + search.size();
    }
    std::memmove(text.data() + to, text.data() + from, text.size() - from);
    text.resize(to + text.size() - from);
    return true;
  }
  const std::size_t grown = text.size() + at.size() * (replacement.size() - search.size());
  if (grown <= text.capacity()) {
    // Longer replacements where the text has room (a page of rows is made
    // with some to spare): the pieces move right, from the last one on.
    std::size_t from = text.size();
    text.resize(grown);
    std::size_t to = grown;
    for (std::size_t k = at.size(); k-- > 0;) {
      const std::size_t tail = from - (at[k] + search.size());
      to -= tail;
      std::memmove(text.data() + to, text.data() + at[k] + search.size(), tail);
      to -= replacement.size();
      std::memcpy(text.data() + to, replacement.data(), replacement.size());
      from = at[k];
    }
    return true;
  }
  std::string out;
  Splice(out, text, search.size(), replacement, at);
  text.swap(out);
  return true;
}

std::size_t FindExact(std::string_view hay, std::string_view needle, std::size_t from) {
  return text::FindExact(hay, needle, from);
}

}  // namespace

std::string ReplaceAllText(std::string_view search, std::string_view replacement,
                           std::string_view text) {
  return ReplaceLoop(text, search, replacement, true, text::FindNoCase);
}

bool ReplaceAllTextIn(std::string& text, std::string_view search, std::string_view replacement) {
  return ReplaceLoopIn(text, search, replacement, true, text::FindNoCase);
}

bool ReplaceAllExactIn(std::string& text, std::string_view search, std::string_view replacement) {
  return ReplaceLoopIn(text, search, replacement, true, FindExact);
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
