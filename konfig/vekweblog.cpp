#include "konfig/vekweblog.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

#include "core/db_pool.h"
#include "platform/text.h"

namespace vek::konfig {
namespace {

constexpr std::streamoff kTail = 64 * 1024;
constexpr std::string_view kStartLine = "wird gestartet, bitte warten...";

// The client library's and the server's words for a database that cannot be
// reached or lets the service not in, and the service's own.
constexpr std::array<std::string_view, 9> kFailureTexts = {
    "Can't connect to",       "Unknown server host",  "Unknown MySQL server host",
    "Lost connection to",     "server has gone away", "Access denied for user",
    "Unknown database",       "Datenbank nicht erreichbar", "Seite ohne Datenbank abgelehnt",
};

}  // namespace

std::optional<DatabaseFailure> DatabaseFailureOf(std::string_view line) {
  std::size_t at = std::string_view::npos;
  for (std::string_view t : kFailureTexts) at = std::min(at, line.find(t));
  if (at == std::string_view::npos) return std::nullopt;
  const std::string utf8 = text::IsValidUtf8(line) ? std::string(line) : text::Cp1252ToUtf8(line);
  const std::string_view head = line.substr(0, at);
  DatabaseFailure f;
  f.line = utf8;
  // The reason starts where the failure's words do: the same place in the
  // converted line, less what the head grew by conversion.
  const std::string headUtf8 = text::IsValidUtf8(head) ? std::string(head) : text::Cp1252ToUtf8(head);
  f.reason = utf8.substr(headUtf8.size());
  // "dd.mm.yy | hh:nn:ss | level | text"
  const auto bar1 = utf8.find(" | ");
  const auto bar2 = bar1 == std::string::npos ? std::string::npos : utf8.find(" | ", bar1 + 3);
  if (bar2 != std::string::npos) f.when = utf8.substr(0, bar1) + " " + utf8.substr(bar1 + 3, bar2 - bar1 - 3);
  return f;
}

std::optional<DatabaseFailure> LastDatabaseFailure(const std::filesystem::path& log) {
  std::ifstream in(log, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0) return std::nullopt;
  const std::streamoff from = size > kTail ? size - kTail : 0;
  in.seekg(from);
  std::string bytes(static_cast<std::size_t>(size - from), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (from > 0) {
    // The first line is cut: it starts after the first line break.
    const auto nl = bytes.find('\n');
    bytes.erase(0, nl == std::string::npos ? bytes.size() : nl + 1);
  }

  std::vector<std::string_view> lines;
  std::string_view rest(bytes);
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  std::size_t first = 0;
  for (std::size_t i = lines.size(); i-- > 0;)
    if (lines[i].find(kStartLine) != std::string_view::npos) {
      first = i + 1;
      break;
    }
  // The latest word counts: a failure the service has since met the
  // database again after is over.
  for (std::size_t i = lines.size(); i-- > first;) {
    if (lines[i].find(kDatabaseBackLine) != std::string_view::npos) return std::nullopt;
    if (auto f = DatabaseFailureOf(lines[i])) return f;
  }
  return std::nullopt;
}

}  // namespace vek::konfig
