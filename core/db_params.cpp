/*
 * Rewrites SQL into "?" marker form in one left-to-right scan and splits value lists into lines.
 * Both parse functions run the same scanner and differ only in which marker character counts.
 * Quoted parts and comments are copied whole before markers are looked for, so the order of the
 * branches matters.
 */
#include "core/db_params.h"

#include <algorithm>

#include "platform/text.h"

namespace vek {
namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count as
// control characters.
bool IsSpaceOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

ParsedStatement ReadParams(std::string_view sql, bool backslashEscapes, bool positional) {
  ParsedStatement out;
  out.positional = positional;
  out.text.reserve(sql.size());
  const std::size_t n = sql.size();
  std::size_t i = 0;
  auto copyUntil = [&](std::size_t end) {
    out.text.append(sql.substr(i, end - i));
    i = end;
  };
  while (i < n) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`') {
      // Quoted text or name: runs to the closing quote; a doubled quote
      // stays inside, a backslash escapes in texts (not in names).
      std::size_t j = i + 1;
      while (j < n) {
        if (sql[j] == '\\' && c != '`' && backslashEscapes) {
          j += 2;
          continue;
        }
        if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // An unclosed quote or a trailing backslash can leave j at or past n, so the end is clamped
      // and the rest is copied as quoted.
      copyUntil(std::min(n, j + 1));
      continue;
    }
    // "--" opens a comment only before a space, a control character or the end: "5--3" stays
    // arithmetic.
    if (c == '#' || (c == '-' && i + 1 < n && sql[i + 1] == '-' &&
                     (i + 2 >= n || IsSpaceOrControl(sql[i + 2])))) {
      std::size_t j = sql.find_first_of("\r\n", i);
      copyUntil(j == std::string_view::npos ? n : j);
      continue;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t j = sql.find("*/", i + 2);
      copyUntil(j == std::string_view::npos ? n : j + 2);
      continue;
    }
    if (c == '?') {
      if (positional) {
        out.markers.push_back(std::to_string(out.markers.size() + 1));
        out.names.push_back(out.markers.back());
      } else {
        ++out.bareMarkers;
      }
      out.text.push_back(c);
      ++i;
      continue;
    }
    if (c == ':' && !positional) {
      // Both characters go at once, or the second colon of "::x" would start a name.
      if (i + 1 < n && (sql[i + 1] == '=' || sql[i + 1] == ':')) {
        copyUntil(i + 2);
        continue;
      }
      std::size_t j = i + 1;
      while (j < n && IsNameChar(sql[j])) ++j;
      if (j > i + 1) {
        std::string name(sql.substr(i + 1, j - i - 1));
        // Names match regardless of ASCII case: ":Id, :ID" gives one name but two markers, "Id"
        // and "ID".
        bool known = std::any_of(out.names.begin(), out.names.end(),
                                 [&](const std::string& s) { return text::SameTextAscii(s, name); });
        if (!known) out.names.push_back(name);
        out.markers.push_back(std::move(name));
        out.text.push_back('?');
        i = j;
        continue;
      }
    }
    out.text.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace

ParsedStatement ParseNamedParams(std::string_view sql, bool backslashEscapes) {
  return ReadParams(sql, backslashEscapes, false);
}

ParsedStatement ParsePositionalParams(std::string_view sql, bool backslashEscapes) {
  return ReadParams(sql, backslashEscapes, true);
}

std::vector<std::string> SplitValueLines(std::string_view lines) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = lines.size();
  while (i < n) {
    std::size_t j = lines.find_first_of("\r\n", i);
    if (j == std::string_view::npos) {
      out.emplace_back(lines.substr(i));
      break;
    }
    out.emplace_back(lines.substr(i, j - i));
    // CR LF counts as one break: "a\r\n\r\nb" gives "a", "" and "b".
    i = (lines[j] == '\r' && j + 1 < n && lines[j + 1] == '\n') ? j + 2 : j + 1;
  }
  return out;
}

}  // namespace vek
