// The telegram key: the key text of every frame exchanged with the central
// operations server. It is an installation setting that must hold the same
// value as the server's: key Schluessel of section VEK-Server in vekweb.ini.
// It is never written to the log.
#pragma once

#include <string>
#include <string_view>

namespace vek {

class IniFile;

inline constexpr std::string_view kTelegramKeySection = "VEK-Server";
inline constexpr std::string_view kTelegramKeyName = "Schluessel";
// Value used when the installation sets none (48 lower-case letters and digits).
inline constexpr std::string_view kDefaultTelegramKey =
    "7kv2okts613ea37jhdxj7b5dwr05j1xbu9tix91437qfzb26";

// The key from the settings; a missing or empty value gives the default.
std::string ReadTelegramKey(const IniFile& ini);

}  // namespace vek
