// The web server's capacity from vekweb.ini [HTTP-Server]: HTTP connections
// at once, WebSocket connections at once and a WebSocket client's send
// buffer, each checked against its range (a value outside stops the start),
// and the open files the process needs for them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek {

class IniFile;

inline constexpr long long kDefaultHttpConnections = 10000;
inline constexpr long long kDefaultWebSocketConnections = 10000;
inline constexpr long long kMaxConnectionsSetting = 1000000;
inline constexpr long long kDefaultQueueKiB = 64 * 1024;
inline constexpr long long kMaxQueueKiB = 4 * 1024 * 1024;

struct ServerLimits {
  std::size_t httpConnections = kDefaultHttpConnections;  // HTTPVerbindungen
  std::size_t webSockets = kDefaultWebSocketConnections;  // WebSocketVerbindungen
  std::size_t webSocketQueueBytes = kDefaultQueueKiB * 1024;  // WebSocketSendepuffer (KiB)
};

// Raises std::runtime_error "Ungültiger ... (HTTP-Server)" for a value out
// of its range.
ServerLimits ReadServerLimits(const IniFile& ini);

// Descriptors for every connection of both caps (an upgrade holds its HTTP
// connection's for a moment) and the rest of the process: database
// connections, files, the log, the listener and the I/O threads' own.
std::uint64_t OpenFilesNeeded(const ServerLimits& limits);

}  // namespace vek
