// What the login, the site dispatch and the rights checks take from the
// service around them: the program folder with its definition files, the
// settings file vekweb.ini (read at each use), the server's session list,
// the password rule, whether the browser reaches the service through TLS,
// and the pool. The service sets a source once (it reads its own fields at
// each call); tests set a fixed context. A request takes the context once
// and hands it on to the routines it calls.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vek {

class DbPool;
class IniFile;
class SessionList;

struct WebContext {
  // Folder of showsite.dat, actions.dat, html/ and exports/; empty: the
  // program folder (vek::paths::ProgramFolder()).
  std::filesystem::path programFolder;
  // vekweb.ini; empty: vekweb.ini in the program folder.
  std::filesystem::path iniFile;
  // The server's session list; null: logins cannot make a session.
  std::shared_ptr<SessionList> sessions;
  // The rule a new password must match (option REGEX_PASSWORD); empty: none.
  std::string regexPassword;
  // The service answers through TLS of its own or behind the TLS front
  // program: the session cookie gets "Secure".
  bool tls = false;
  // The service: reads the same from its settings when asked, so requests
  // that set no cookie do not read them; empty: tls alone counts.
  std::function<bool()> readTls;
  // Pool of the database routines; null: the connection definition "VEK".
  DbPool* pool = nullptr;

  std::filesystem::path ProgramFolder() const;
  std::filesystem::path IniPath() const;
  IniFile Ini() const;
  // tls, or else what readTls reads now.
  bool Tls() const;
};

// Tests and tools: a fixed context (replaces a source).
void SetWebContext(WebContext context);
// The service: a function that gives the context at each use.
void SetWebContextSource(std::function<WebContext()> source);
// Back to the default (program folder, no session list).
void ResetWebContext();
// The context now.
WebContext CurrentWebContext();

}  // namespace vek
