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
  if (setting.empty() && root.size() == 2 && root[1] == ':')
    setting = ini.ReadString("Dateipfade", root.substr(0, 1), "");  // "C" for "C:"
  setting = text::Trim(setting);
  if (setting.empty()) return std::nullopt;
  fs::path dir(paths::ToLinux(setting));
  if (dir.is_relative()) dir = program / dir;
  return dir;
}

}  // namespace

std::optional<fs::path> MapDocumentPath(std::string_view written) {
  if (written.empty()) return std::nullopt;
  fs::path base;
  std::string_view rest;
  if (written.size() >= 2 && IsDriveLetter(written[0]) && written[1] == ':') {
    auto root = MappedRoot(text::AsciiUpper(written.substr(0, 2)));
    if (!root) return std::nullopt;
    base = *root;
    rest = written.substr(2);
  } else if (written.size() > 2 && IsSeparator(written[0]) && IsSeparator(written[1])) {
    // \\server\share\rest
    std::size_t server = 2;
    while (server < written.size() && !IsSeparator(written[server])) ++server;
    std::size_t share = server + 1;
    while (share < written.size() && !IsSeparator(written[share])) ++share;
    if (server == 2 || server >= written.size() || share == server + 1) return std::nullopt;
    const std::string root = "\\\\" + std::string(written.substr(2, server - 2)) + "\\" +
                             std::string(written.substr(server + 1, share - server - 1));
    auto mapped = MappedRoot(root);
    if (!mapped) return std::nullopt;
    base = *mapped;
    rest = share < written.size() ? written.substr(share) : std::string_view();
  } else if (IsSeparator(written[0])) {
    base = "/";
    rest = written;
  } else {
    base = paths::ProgramFolder();
    rest = written;
  }
  if (written.find('\0') != std::string_view::npos) return std::nullopt;
  return paths::ResolveNoCase(base, rest);
}

std::string DocumentName(std::string_view written) {
  const std::size_t sep = written.find_last_of("\\/");
  return std::string(sep == std::string_view::npos ? written : written.substr(sep + 1));
}

}  // namespace vek
