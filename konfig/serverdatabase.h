// The page-owned database link of vekkonfig's pages that read section
// Datenbank of VEKServer.ini directly: DBName, Hostname, Username,
// Password and Port (3306), TLS when the server offers it. One connection
// from a one-connection pool, kept open; a broken link is replaced at the
// next use.
#pragma once

#include <memory>
#include <string>

#include "core/db_pool.h"

namespace vek::konfig {

struct ServerLogin {
  std::string user;
  std::string password;
  std::string database;
};

class ServerDatabase {
 public:
  // Opens the connection from the file (missing file: the defaults);
  // raises DbError when it cannot.
  void Open(const std::string& serverIni);
  bool IsOpen() const { return con_ != nullptr; }
  Connection& Con();
  const ServerLogin& login() const { return login_; }

 private:
  std::unique_ptr<DbPool> pool_;
  std::unique_ptr<Connection> con_;
  ServerLogin login_;
};

// Section Datenbank of VEKServer.ini as connection settings.
DbSettings ServerDbSettings(const std::string& serverIni);

}  // namespace vek::konfig
