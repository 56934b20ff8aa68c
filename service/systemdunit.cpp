#include "service/systemdunit.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/ini.h"
#include "service/serverlimits.h"

namespace vek::systemd {

namespace fs = std::filesystem;

namespace {

constexpr char kSystemFolder[] = "/etc/systemd/system";

// One word of an Exec line: in double quotes, with backslash, quote and the
// specifier sign escaped.
std::string Quote(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// A path value that is not split into words: only the specifier sign escaped.
std::string EscapeSpecifiers(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

void RequireOneLine(const std::string& text) {
  if (text.find_first_of("\r\n") != std::string::npos)
    throw std::runtime_error("Pfad mit Zeilenumbruch kann nicht in die Unit geschrieben werden: " +
                             text);
}

// A user or group name as systemd takes it: letters, digits, "_", "-", ".".
void RequireAccountName(const std::string& name) {
  if (name.empty() || name.size() > 64) throw std::runtime_error("Ungültiger Benutzer oder Gruppe für den Dienst: " + name);
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '-' && c != '.')
      throw std::runtime_error("Ungültiger Benutzer oder Gruppe für den Dienst: " + name);
}

}  // namespace

fs::path DefaultUnitFolder() {
  if (const char* dir = std::getenv("VEK_SYSTEMD_UNIT_DIR"); dir && *dir) return fs::path(dir);
  return fs::path(kSystemFolder);
}

bool IsSystemUnitFolder(const fs::path& folder) {
  std::error_code ec;
  return fs::equivalent(folder, kSystemFolder, ec);
}

UnitAccount AccountFromIni(const fs::path& iniFile) {
  UnitAccount a;
  const IniFile ini(iniFile);
  a.user = ini.ReadString("Dienst", "Benutzer", "vekweb");
  a.group = ini.ReadString("Dienst", "Gruppe", a.user);
  long long port = ini.ReadInteger("HTTP-Server", "Port", 443);
  a.bindLowPort = port > 0 && port < 1024;
  // A cap out of its range stops the service's start with its own line;
  // the unit then gets what the defaults need.
  std::uint64_t needed = OpenFilesNeeded(ServerLimits{});
  try {
    needed = OpenFilesNeeded(ReadServerLimits(ini));
  } catch (const std::runtime_error&) {
  }
  a.openFiles = std::max(needed, kMinOpenFiles);
  return a;
}

std::string ProtectSettings(const fs::path& iniFile, const std::string& groupName) {
  std::error_code ec;
  if (!fs::exists(iniFile, ec)) return {};
  std::string warning;
  bool grouped = false;
  if (const struct group* entry = getgrnam(groupName.c_str()); !entry)
    warning = "Gruppe " + groupName + " existiert nicht; " + iniFile.string() +
              " ist nur für ihren Besitzer lesbar.";
  else if (chown(iniFile.c_str(), static_cast<uid_t>(-1), entry->gr_gid) != 0)
    warning = "Gruppe von " + iniFile.string() + " kann nicht gesetzt werden: " + std::strerror(errno);
  else
    grouped = true;
  // Without the service's group only the owner reads it.
  fs::permissions(iniFile,
                  grouped ? fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                          : fs::perms::owner_read | fs::perms::owner_write,
                  ec);
  if (ec) warning = "Rechte von " + iniFile.string() + " können nicht gesetzt werden: " + ec.message();
  return warning;
}

std::string UnitText(const fs::path& executable, const fs::path& programFolder,
                     const UnitAccount& account) {
  RequireOneLine(executable.string());
  RequireOneLine(programFolder.string());
  RequireAccountName(account.user);
  RequireAccountName(account.group);
  std::string text;
  text += "[Unit]\n";
  text += "Description=" + std::string(kDescription) + "\n";
  text += "After=network-online.target mariadb.service\n";
  text += "Wants=network-online.target\n";
  text += "\n[Service]\n";
  text += "Type=notify\n";
  text +=
      "ExecStart=" + Quote(executable.string()) + " --dir " + Quote(programFolder.string()) + "\n";
  text += "WorkingDirectory=" + EscapeSpecifiers(programFolder.string()) + "\n";
  // The service writes database values in German forms and checks that the
  // regional format is German at every start.
  text += "Environment=LANG=de_DE.UTF-8\n";
  // Not as root: a user of its own, which reads vekweb.ini through its group.
  text += "User=" + account.user + "\n";
  text += "Group=" + account.group + "\n";
  if (account.bindLowPort) {
    text += "AmbientCapabilities=CAP_NET_BIND_SERVICE\n";
    text += "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n";
  } else {
    text += "CapabilityBoundingSet=\n";
  }
  // Every connection holds a descriptor.
  text += "LimitNOFILE=" + std::to_string(std::max(account.openFiles, kMinOpenFiles)) + "\n";
  text += "NoNewPrivileges=yes\n";
  text += "KillMode=mixed\n";
  // A service that ends with an error or a signal (a crash) comes back by
  // itself after a moment; one stopped on purpose stays stopped.
  text += "Restart=on-failure\n";
  text += "RestartSec=" + std::to_string(kRestartSeconds) + "\n";
  text += "TimeoutStopSec=30\n";
  text += "\n[Install]\n";
  text += "WantedBy=multi-user.target\n";
  return text;
}

fs::path InstallUnit(const fs::path& folder, const fs::path& executable,
                     const fs::path& programFolder, const UnitAccount& account) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path file = folder / kUnitName;
  const fs::path temp = folder / (std::string(kUnitName) + ".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << UnitText(executable, programFolder, account);
    out.close();
    if (!out) throw std::runtime_error("Unit " + file.string() + " kann nicht geschrieben werden.");
  }
  fs::permissions(temp,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read,
                  ec);
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw std::runtime_error("Unit " + file.string() + " kann nicht geschrieben werden.");
  }
  return file;
}

bool UninstallUnit(const fs::path& folder) {
  const fs::path file = folder / kUnitName;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(file, ec))) return false;
  if (!fs::remove(file, ec) || ec)
    throw std::runtime_error("Unit " + file.string() +
                             " kann nicht entfernt werden: " + ec.message());
  return true;
}

bool Notify(std::string_view state) {
  const char* socketPath = std::getenv("NOTIFY_SOCKET");
  if (!socketPath || !*socketPath) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::size_t len = std::strlen(socketPath);
  if (len >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, socketPath, len);
  if (addr.sun_path[0] == '@') addr.sun_path[0] = '\0';  // abstract socket
  const socklen_t addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + len);
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const ssize_t sent = sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                              reinterpret_cast<const sockaddr*>(&addr), addrLen);
  close(fd);
  return sent == static_cast<ssize_t>(state.size());
}

}  // namespace vek::systemd
