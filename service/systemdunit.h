// The Linux service manager: the systemd unit vekwebservice.service that
// /INSTALL writes and /UNINSTALL removes, and the readiness notification.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vek::systemd {

inline constexpr std::string_view kUnitName = "vekwebservice.service";
inline constexpr std::string_view kDescription = "Service-Anwendung für VEKweb.";

// The folder units are installed in: the environment variable
// VEK_SYSTEMD_UNIT_DIR when set, otherwise /etc/systemd/system.
std::filesystem::path DefaultUnitFolder();
bool IsSystemUnitFolder(const std::filesystem::path& folder);

// The unit's text: ExecStart runs executable with --dir programFolder.
std::string UnitText(const std::filesystem::path& executable,
                     const std::filesystem::path& programFolder);

// Writes the unit into folder (made when missing); returns the file. Raises
// std::runtime_error when it cannot be written.
std::filesystem::path InstallUnit(const std::filesystem::path& folder,
                                  const std::filesystem::path& executable,
                                  const std::filesystem::path& programFolder);
// Removes the unit from folder; false when there was none. Raises
// std::runtime_error when it cannot be removed.
bool UninstallUnit(const std::filesystem::path& folder);

// Tells the service manager about the service's state ("READY=1",
// "STOPPING=1") when NOTIFY_SOCKET is set; false when it is not set or the
// message could not be sent.
bool Notify(std::string_view state);

}  // namespace vek::systemd
