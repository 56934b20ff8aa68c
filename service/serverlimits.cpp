/*
 * Turns three settings of vekweb.ini into checked limits and derives from them how many
 * descriptors the process must be able to open. ReadServerLimits passes each setting through
 * InRange, so a caller gets either a complete set or an exception.
 */
#include "service/serverlimits.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/ini.h"

namespace vek {

namespace {

// Descriptors besides the connections (the pool holds up to 115 database
// connections, documents and uploads hold files).
constexpr std::uint64_t kOtherFiles = 1024;

// Both ends are allowed: 1 and max pass, 0 and negative values raise.
long long InRange(const IniFile& ini, std::string_view key, std::string_view what,
                  long long fallback, long long max, std::string_view unit) {
  const long long value = ini.ReadInteger("HTTP-Server", key, fallback);
  if (value < 1 || value > max)
    throw std::runtime_error("Ungültiger " + std::string(what) + " " + std::to_string(value) +
                             std::string(unit) + " (HTTP-Server)");
  return value;
}

}  // namespace

ServerLimits ReadServerLimits(const IniFile& ini) {
  ServerLimits limits;
  limits.httpConnections = static_cast<std::size_t>(
      InRange(ini, "HTTPVerbindungen", "Wert für HTTPVerbindungen", kDefaultHttpConnections,
              kMaxConnectionsSetting, ""));
  limits.webSockets = static_cast<std::size_t>(
      InRange(ini, "WebSocketVerbindungen", "Wert für WebSocketVerbindungen",
              kDefaultWebSocketConnections, kMaxConnectionsSetting, ""));
  // The setting is in KiB: the default 65536 becomes 67108864 bytes.
  limits.webSocketQueueBytes = static_cast<std::size_t>(InRange(
                                   ini, "WebSocketSendepuffer", "WebSocketSendepuffer",
                                   kDefaultQueueKiB, kMaxQueueKiB, " KiB")) *
                               1024;
  return limits;
}

std::uint64_t OpenFilesNeeded(const ServerLimits& limits) {
  // The cast makes the sum 64 bits wide; the defaults give 10000 + 10000 + 1024 = 21024.
  return static_cast<std::uint64_t>(limits.httpConnections) + limits.webSockets + kOtherFiles;
}

}  // namespace vek
