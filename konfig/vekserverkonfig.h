// VEKServer.ini, the configuration file of the central operations server
// (module VEKServer.Konfig), and its proxy record (module ProxyKonfig).
// Read and written through the INI class: values change in place, every
// other line of the file stays as it was.
#pragma once

#include <stdexcept>
#include <string>

#include "konfig/vekconnectioninfo.h"

namespace vek {
class IniFile;
namespace https {
struct Proxy;
}
}  // namespace vek

namespace vek::konfig {

inline constexpr const char* kServerKonfigFile = "VEKServer.ini";

// The loader's failures.
class FileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class RangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TKonfigTCPServer {
  int ServerPort = 0;
  int TimeoutAnmeldung = 0;
  int TimeoutLebenszeichen = 0;
  int TimeoutConnection = 0;
  bool DNSresolve = false;
};

struct TKonfigLogging {
  int LogLevel = 0;
  int LogLevelAAOServer = 0;
  int LogLevelDispatcher = 0;
};

struct TKonfigPfade {
  std::string Application;  // the program folder, never in the file
  std::string Logging;
  std::string Temp;
};

struct TKonfigSchnittstellen {
  int Retries = 0;
  int TimeoutForceDispatcher = 0;
  bool EnableAlarmAnalog = false;
  bool EnableAlarmPocsag = false;
  bool EnableAlarmTetra = false;
  bool EnableStatusquittungFMS = false;
  bool EnableStatusquittungTetra = false;
};

struct TKonfigProxyServer {
  std::string Server;
  int Port = 0;
  std::string Username;
  std::string Password;

  void LoadIniFile(const IniFile& ini);
  void WriteIniFile(IniFile& ini) const;
  bool IsSet() const { return !Server.empty(); }
  // Host and port; user and password only when both are set.
  void Assign(https::Proxy& proxy) const;
};

class TVEKServerKonfig {
 public:
  TVEKServerKonfig() = default;
  // Loaded at once (the loader's failures leave the constructor).
  explicit TVEKServerKonfig(std::string dateinameKonfig);

  void LadeEinstellungen();
  void SpeicherEinstellungen();
  // A new file is created private (0600): it holds the database password.
  void SpeicherEinstellungen(const std::string& dateinameKonfig);

  std::string Dateiname;
  TKonfigTCPServer TCPServer;
  TKonfigLogging Logging;
  TKonfigPfade Pfade;
  TVEKDatabaseConnectionInfo VEKDatenbank;
  TKonfigSchnittstellen Schnittstellen;
  TKonfigProxyServer ProxyServer;
};

// The program folder with "/" at the end.
std::string ProgramFolderText();

// Creates the file empty and private (0600) when it does not exist yet.
void CreatePrivateFile(const std::string& file);

}  // namespace vek::konfig
