// The Linux service manager: the systemd unit vekwebservice.service that
// /INSTALL writes and /UNINSTALL removes, and the readiness notification.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vek::systemd {

inline constexpr std::string_view kUnitName = "vekwebservice.service";
inline constexpr std::string_view kDescription = "Service-Anwendung für VEKweb.";
// Seconds the service manager waits before it starts a failed service again.
inline constexpr int kRestartSeconds = 2;

// The folder units are installed in: the environment variable
// VEK_SYSTEMD_UNIT_DIR when set, otherwise /etc/systemd/system.
std::filesystem::path DefaultUnitFolder();
bool IsSystemUnitFolder(const std::filesystem::path& folder);

// Who the service runs as: [Dienst] Benutzer and Gruppe of vekweb.ini
// (default "vekweb" both; the group defaults to the user). A port below
// 1024 ([HTTP-Server] Port, the public one with the TLS front program) gives
// the service the one capability to bind it.
// LimitNOFILE is what the connection caps of [HTTP-Server] need, at least
// kMinOpenFiles.
inline constexpr std::uint64_t kMinOpenFiles = 65536;
struct UnitAccount {
  std::string user = "vekweb";
  std::string group = "vekweb";
  bool bindLowPort = false;
  std::uint64_t openFiles = kMinOpenFiles;
};
UnitAccount AccountFromIni(const std::filesystem::path& iniFile);

// The unit's text: ExecStart runs executable with --dir programFolder, as
// the account's user and group; a failed service (crash, error exit) is
// started again after kRestartSeconds.
std::string UnitText(const std::filesystem::path& executable,
                     const std::filesystem::path& programFolder,
                     const UnitAccount& account = {});

// Writes the unit into folder (made when missing); returns the file. Raises
// std::runtime_error when it cannot be written.
std::filesystem::path InstallUnit(const std::filesystem::path& folder,
                                  const std::filesystem::path& executable,
                                  const std::filesystem::path& programFolder,
                                  const UnitAccount& account = {});

// vekweb.ini holds the database password and the hash texts: readable by
// its owner and the service's group only (0640, group set when it exists).
// Returns a warning for the installer ("" when all was done).
std::string ProtectSettings(const std::filesystem::path& iniFile, const std::string& group);
// Removes the unit from folder; false when there was none. Raises
// std::runtime_error when it cannot be removed.
bool UninstallUnit(const std::filesystem::path& folder);

// Tells the service manager about the service's state ("READY=1",
// "STOPPING=1") when NOTIFY_SOCKET is set; false when it is not set or the
// message could not be sent.
bool Notify(std::string_view state);

}  // namespace vek::systemd
