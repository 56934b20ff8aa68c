// The connection settings of the operations database (module VEKDatenbank):
// the record, its one-line XML form (optionally Base64) and its info text.
#pragma once

#include <string>

namespace vek::konfig {

struct TVEKDatabaseConnectionInfo {
  std::string ServerName;
  std::string DatabaseName;
  std::string Username;
  std::string Password;
  std::string DBVersionMin;
  std::string SSLCertificate;
  std::string SSLKey;
  std::string CACertificate;
  int ServerPort = 0;
  bool SSLConnection = false;

  // "127.0.0.1", "VEKdb", "root", the standard password of vekkonfig.ini
  // ([Datenbank] StandardPasswort, default "XQJ"), port 3306, SSL on, the
  // rest empty.
  void Reset();
  // The XML form in one line; values are escaped for XML (plain values give
  // the same text as unescaped ones). With encodeBase64 the UTF-8 bytes of
  // that text in Base64.
  std::string ToKonfigXML(bool encodeBase64) const;
  // Reads the XML form (or its Base64 form); the record is reset first, so
  // fields the form lacks end at their reset values. Raises
  // std::runtime_error "XML-Datenfehler: ..." on a text that is not the form.
  void ParseKonfigXML(const std::string& xmlKonfig);
  // "mariadb://user:****@server:port/database"; the password never shows.
  std::string ToInfoString() const;
  // ServerName is exactly "localhost", the host name in lower case or "127.0.0.1".
  bool IsLokal() const;
};

// The computer's name (COMPUTERNAME of the original): the host name.
std::string ComputerName();
// "localhost", ComputerName() in lower case or "127.0.0.1", compared exactly.
bool IsLocalServerName(const std::string& name);

}  // namespace vek::konfig
