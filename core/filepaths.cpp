/*
 * Turns paths as people write them, in Windows, Linux or program-relative form, into places on
 * this server. SplitRoot first separates the written text into a base folder and a rest, and the
 * mapping functions differ in how they apply that rest: one needs an existing entry, one accepts
 * missing names, one works on the text alone. An empty optional stands for a path that cannot be
 * mapped, and each caller passes it on.
 */
#include "core/filepaths.h"

#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The folder configured for a drive ("C:") or share root ("\\server\share").
std::optional<fs::path> MappedRoot(std::string_view root) {
  const fs::path program = paths::ProgramFolder();
  const IniFile ini(program / "vekweb.ini");
  std::string setting = ini.ReadString("Dateipfade", root, "");
  // A drive has a second spelling in the ini file, tried only when the first gives nothing. Share
  // roots are longer than two characters and never get here.
  if (setting.empty() && root.size() == 2 && root[1] == ':')
    setting = ini.ReadString("Dateipfade", root.substr(0, 1), "");  // "C" for "C:"
  setting = text::Trim(setting);
  if (setting.empty()) return std::nullopt;
  fs::path dir(paths::ToLinux(setting));
  if (dir.is_relative()) dir = program / dir;
  return dir;
}

// The folder a written path starts from and the rest below it; nothing for
// a drive or share without an entry.
std::optional<std::pair<fs::path, std::string_view>> SplitRoot(std::string_view written) {
  // A NUL would end the name early in the system calls, so the file opened could differ from the
  // name examined here.
  if (written.empty() || written.find('\0') != std::string_view::npos) return std::nullopt;
  if (written.size() >= 2 && IsDriveLetter(written[0]) && written[1] == ':') {
    auto root = MappedRoot(text::AsciiUpper(written.substr(0, 2)));
    if (!root) return std::nullopt;
    // The rest keeps its separator: "c:\Daten\a.pdf" gives the folder of "C:" and "\Daten\a.pdf".
    // It is a view into the written text, which must outlive it.
    return std::make_pair(*root, written.substr(2));
  }
  if (written.size() > 2 && IsSeparator(written[0]) && IsSeparator(written[1])) {
    // \\server\share\rest
    std::size_t server = 2;
    while (server < written.size() && !IsSeparator(written[server])) ++server;
    std::size_t share = server + 1;
    while (share < written.size() && !IsSeparator(written[share])) ++share;
    // Refuses an empty server name, a missing share and an empty share name.
    if (server == 2 || server >= written.size() || share == server + 1) return std::nullopt;
    // Rebuilt with backslashes, so "//srv/plan/x" looks up the same entry as "\\srv\plan\x".
    const std::string root = "\\\\" + std::string(written.substr(2, server - 2)) + "\\" +
                             std::string(written.substr(server + 1, share - server - 1));
    auto mapped = MappedRoot(root);
    if (!mapped) return std::nullopt;
    return std::make_pair(*mapped, share < written.size() ? written.substr(share) : std::string_view());
  }
  if (IsSeparator(written[0])) return std::make_pair(fs::path("/"), written);
  return std::make_pair(paths::ProgramFolder(), written);
}

}  // namespace

std::optional<fs::path> MapDocumentPath(std::string_view written) {
  const auto root = SplitRoot(written);
  if (!root) return std::nullopt;
  return paths::ResolveNoCase(root->first, root->second);
}

std::optional<fs::path> MapDocumentTarget(std::string_view written) {
  const auto root = SplitRoot(written);
  // SplitRoot has refused empty text, so back() has a character to read.
  if (!root || IsSeparator(written.back())) return std::nullopt;  // no file name
  fs::path out = root->first;
  std::string_view rest = root->second;
  while (!rest.empty()) {
    std::size_t sep = 0;
    while (sep < rest.size() && !IsSeparator(rest[sep])) ++sep;
    const std::string_view name = rest.substr(0, sep);
    rest = sep < rest.size() ? rest.substr(sep + 1) : std::string_view();
    if (name.empty() || name == ".") continue;
    // Names are appended one by one, so a ".." could climb above the mapped folder.
    if (name == "..") return std::nullopt;
    const auto found = paths::ResolveNoCase(out, name);
    out = found ? *found : out / std::string(name);
  }
  // Nothing was appended, as for "C:" or ".", so the result would be the base folder itself.
  if (out == root->first) return std::nullopt;
  return out;
}

std::optional<fs::path> WrittenPathLocation(std::string_view written) {
  const auto root = SplitRoot(written);
  if (!root) return std::nullopt;
  // The "./" keeps the rest relative. Joining a path that begins with "/" would discard the mapped
  // folder.
  return (root->first / paths::ToLinux(root->second).insert(0, "./")).lexically_normal();
}

std::string DocumentName(std::string_view written) {
  const std::size_t sep = written.find_last_of("\\/");
  return std::string(sep == std::string_view::npos ? written : written.substr(sep + 1));
}

}  // namespace vek
