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
// True when the settings give the built-in key (anyone who knows it can
// speak in the central server's place); the service logs and the
// configuration shows kDefaultTelegramKeyWarning then.
bool UsesDefaultTelegramKey(const IniFile& ini);
inline constexpr std::string_view kDefaultTelegramKeyWarning =
    "Achtung: Für die Verbindung zum VEK-Server ist der eingebaute Telegrammschlüssel in Gebrauch. "
    "Es ist dringend empfohlen, einen eigenen zu setzen ([VEK-Server] Schluessel in vekweb.ini, "
    "beim VEK-Server derselbe).";

}  // namespace vek
