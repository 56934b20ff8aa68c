/*
 * Loads the server's settings from an ini file into plain records and writes them back through the
 * same ini class. Loading needs an existing file, then reads section by section with a default for
 * each key, and a log level in the refused range ends it by exception. Saving first makes sure the
 * file exists, then changes the values in it. The proxy record handles its own section on the ini
 * object its caller has opened.
 */
#include "konfig/vekserverkonfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include "platform/httpsget.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vek::konfig {
namespace {

// Reads the value wide and checks it before narrowing, so a number outside int gives the default
// instead of a wrapped one: 4294967376 as a port would otherwise become 80 by the cast.
int ReadInt(const IniFile& ini, const char* section, const char* key, int def) {
  const long long v = ini.ReadInteger(section, key, def);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return def;
  return static_cast<int>(v);
}

bool InRefusedRange(int level) { return level >= -10 && level <= -1; }

// -1 means "same as Level".
int SubLevel(const IniFile& ini, const char* key, int level, const std::string& message) {
  int v = ReadInt(ini, "Logging", key, -1);
  // The inherited level replaces -1 before the range check, since -1 itself lies in the refused
  // range. With level 5, -1 gives 5, 3 stays 3 and -4 throws the caller's message.
  if (v == -1) v = level;
  if (InRefusedRange(v)) throw RangeError(message);
  return v;
}

}  // namespace

void CreatePrivateFile(const std::string& file) {
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return;
  // O_EXCL makes the open fail if the file has appeared since the check above, so that file is
  // left alone. The mode applies from creation on, with no moment in which others could open it.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

std::string ProgramFolderText() {
  std::string dir = vek::paths::ProgramFolder().string();
  // Callers append names such as "tmp/" directly, so the separator must be there; an empty folder
  // becomes "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

void TKonfigProxyServer::LoadIniFile(const IniFile& ini) {
  Server = ini.ReadString("Proxy", "Server", "");
  Port = ReadInt(ini, "Proxy", "Port", 80);
  Username = ini.ReadString("Proxy", "User", "");
  Password = ini.ReadString("Proxy", "Passwort", "");
}

void TKonfigProxyServer::WriteIniFile(IniFile& ini) const {
  ini.WriteString("Proxy", "Server", Server);
  ini.WriteInteger("Proxy", "Port", Port);
  ini.WriteString("Proxy", "User", Username);
  ini.WriteString("Proxy", "Passwort", Password);
}

void TKonfigProxyServer::Assign(https::Proxy& proxy) const {
  proxy.host = Server;
  proxy.port = Port;
  // Cleared first, so a record used before does not keep old credentials when only one of the two
  // is set here.
  proxy.user.clear();
  proxy.password.clear();
  if (!Username.empty() && !Password.empty()) {
    proxy.user = Username;
    proxy.password = Password;
  }
}

TVEKServerKonfig::TVEKServerKonfig(std::string dateinameKonfig) : Dateiname(std::move(dateinameKonfig)) {
  LadeEinstellungen();
}

void TVEKServerKonfig::LadeEinstellungen() {
  if (Dateiname.empty()) throw FileNotFoundError("Konfigurationsdatei nicht angegeben.");
  std::error_code ec;
  // With the error code given, a failing check does not throw its own exception but counts as not
  // found; a directory is refused as well.
  if (!std::filesystem::is_regular_file(Dateiname, ec))
    throw FileNotFoundError("Konfigurationsdatei " + Dateiname + " konnte nicht gefunden werden.");
  const IniFile ini(Dateiname);

  TCPServer.ServerPort = ReadInt(ini, "Server", "Port", 2200);
  TCPServer.TimeoutAnmeldung = ReadInt(ini, "Server", "TimeoutAnmeldung", 30);
  TCPServer.TimeoutLebenszeichen = ReadInt(ini, "Server", "TimeLebenszeichen", 60);
  TCPServer.TimeoutConnection = ReadInt(ini, "Server", "TimeoutConnection", 130);
  TCPServer.DNSresolve = ini.ReadBool("Server", "DNSresolve", false);

  const std::string folder = ProgramFolderText();
  Pfade.Application = folder;
  Pfade.Temp = ini.ReadString("Pfade", "Temp", folder + "tmp/");
  Pfade.Logging = ini.ReadString("Pfade", "Log", folder + "log/");

  // A refused level leaves the records filled up to this point.
  Logging.LogLevel = ReadInt(ini, "Logging", "Level", 5);
  // The main level has to be checked before the other two, because they may inherit it: a Level of
  // -5 would otherwise be reported as a wrong AAOServer level.
  if (InRefusedRange(Logging.LogLevel))
    throw RangeError("Wert für Log-Level ausserhalb des erlaubten Bereichs");
  Logging.LogLevelAAOServer = SubLevel(ini, "AAOServer", Logging.LogLevel,
                                       "Wert für Log-Level AAOServer ausserhalb des erlaubten Bereichs");
  Logging.LogLevelDispatcher = SubLevel(ini, "Dispatcher", Logging.LogLevel,
                                        "Wert für Log-Level Dispatcher ausserhalb des erlaubten Bereichs");

  std::string host = text::AsciiLower(ini.ReadString("Datenbank", "Hostname", "127.0.0.1"));
  // A name recognised as local is replaced by the loopback address, so ServerName holds one
  // spelling for it.
  if (IsLocalServerName(host)) host = "127.0.0.1";
  VEKDatenbank.ServerName = host;
  VEKDatenbank.ServerPort = ReadInt(ini, "Datenbank", "Port", 3306);
  VEKDatenbank.DatabaseName = ini.ReadString("Datenbank", "DBName", "VEKdb");
  VEKDatenbank.Username = ini.ReadString("Datenbank", "Username", "root");
  VEKDatenbank.Password = ini.ReadString("Datenbank", "Password", "");

  ProxyServer.LoadIniFile(ini);

  Schnittstellen.Retries = ReadInt(ini, "Schnittstellen", "SendeVersuche", 3);
  Schnittstellen.TimeoutForceDispatcher = ReadInt(ini, "Schnittstellen", "TimeoutDispatcher", 60);
  Schnittstellen.EnableAlarmAnalog = ini.ReadBool("Schnittstellen", "EnableAlarmAnalog", false);
  Schnittstellen.EnableAlarmPocsag = ini.ReadBool("Schnittstellen", "EnableAlarmPOCSAG", false);
  Schnittstellen.EnableAlarmTetra = ini.ReadBool("Schnittstellen", "EnableAlarmTETRA", false);
  Schnittstellen.EnableStatusquittungFMS = ini.ReadBool("Schnittstellen", "EnableStatusquittungFMS", false);
  Schnittstellen.EnableStatusquittungTetra = ini.ReadBool("Schnittstellen", "EnableStatusquittungTETRA", false);
}

void TVEKServerKonfig::SpeicherEinstellungen() {
  if (Dateiname.empty()) throw FileNotFoundError("Konfigurationsdatei nicht angegeben.");
  SpeicherEinstellungen(Dateiname);
}

// Dateiname is left alone, so saving to another file does not redirect later loads or saves.
void TVEKServerKonfig::SpeicherEinstellungen(const std::string& dateinameKonfig) {
  // Has to come before the ini writes below, which include passwords: a new file then already
  // exists with its private mode.
  CreatePrivateFile(dateinameKonfig);
  IniFile ini(dateinameKonfig);
  ini.WriteInteger("Server", "Port", TCPServer.ServerPort);
  ini.WriteInteger("Server", "TimeoutAnmeldung", TCPServer.TimeoutAnmeldung);
  ini.WriteInteger("Server", "TimeLebenszeichen", TCPServer.TimeoutLebenszeichen);
  ini.WriteInteger("Server", "TimeoutConnection", TCPServer.TimeoutConnection);
  ini.WriteBool("Server", "DNSresolve", TCPServer.DNSresolve);

  Pfade.Application = ProgramFolderText();
  ini.WriteString("Pfade", "Temp", Pfade.Temp);
  ini.WriteString("Pfade", "Log", Pfade.Logging);

  ini.WriteInteger("Logging", "Level", Logging.LogLevel);
  // A level equal to the main one is stored as -1 and so follows it from then on: with both at 5,
  // raising Level to 7 in the file gives 7 at the next load, even if the 5 had been entered
  // explicitly.
  ini.WriteInteger("Logging", "AAOServer",
                   Logging.LogLevelAAOServer == Logging.LogLevel ? -1 : Logging.LogLevelAAOServer);
  ini.WriteInteger("Logging", "Dispatcher",
                   Logging.LogLevelDispatcher == Logging.LogLevel ? -1 : Logging.LogLevelDispatcher);

  ini.WriteInteger("Datenbank", "Port", VEKDatenbank.ServerPort);
  ini.WriteString("Datenbank", "DBName", VEKDatenbank.DatabaseName);
  ini.WriteString("Datenbank", "Username", VEKDatenbank.Username);
  ini.WriteString("Datenbank", "Password", VEKDatenbank.Password);

  ProxyServer.WriteIniFile(ini);

  ini.WriteInteger("Schnittstellen", "SendeVersuche", Schnittstellen.Retries);
  ini.WriteInteger("Schnittstellen", "TimeoutDispatcher", Schnittstellen.TimeoutForceDispatcher);
  ini.WriteBool("Schnittstellen", "EnableAlarmAnalog", Schnittstellen.EnableAlarmAnalog);
  ini.WriteBool("Schnittstellen", "EnableAlarmPOCSAG", Schnittstellen.EnableAlarmPocsag);
  ini.WriteBool("Schnittstellen", "EnableAlarmTETRA", Schnittstellen.EnableAlarmTetra);
  ini.WriteBool("Schnittstellen", "EnableStatusquittungFMS", Schnittstellen.EnableStatusquittungFMS);
  ini.WriteBool("Schnittstellen", "EnableStatusquittungTETRA", Schnittstellen.EnableStatusquittungTetra);
}

}  // namespace vek::konfig
