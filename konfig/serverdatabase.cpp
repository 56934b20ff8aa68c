/*
 * Turns the server's ini file into connection settings and keeps one pooled connection made from
 * them. Open must succeed before Con can be used; Con then hands out the held connection.
 */
#include "konfig/serverdatabase.h"

#include "core/db_value.h"
#include "platform/ini.h"

namespace vek::konfig {

DbSettings ServerDbSettings(const std::string& serverIni) {
  const IniFile ini(serverIni);
  DbSettings s;
  s.database = ini.ReadString("Datenbank", "DBName", "VEKdb");
  s.host = ini.ReadString("Datenbank", "Hostname", "127.0.0.1");
  s.user = ini.ReadString("Datenbank", "Username", "root");
  s.password = ini.ReadString("Datenbank", "Password", "");
  const long long port = ini.ReadInteger("Datenbank", "Port", 3306);
  // Out-of-range ports fall back to the default: 0, -1 and 65536 all give 3306.
  s.port = port > 0 && port < 65536 ? static_cast<unsigned>(port) : 3306;
  s.tls = true;
  return WithInteractiveTimeouts(s);
}

void ServerDatabase::Open(const std::string& serverIni) {
  // The connection goes before the pool it came from.
  con_.reset();
  pool_.reset();
  const DbSettings s = ServerDbSettings(serverIni);
  DbPoolOptions o;
  o.maxConnections = 1;
  o.checkoutWait = std::chrono::milliseconds(1000);
  auto pool = std::make_unique<DbPool>(s, o);
  con_ = pool->Acquire();
  // The pool is stored only after Acquire succeeded, so a failed Open leaves the object closed.
  pool_ = std::move(pool);
  login_ = {s.user, s.password, s.database};
}

Connection& ServerDatabase::Con() {
  if (!con_) throw DbError("Datenbank nicht verbunden");
  if (con_->IsBroken()) {
    // Let go of the broken connection first: the pool allows just one, and Acquire would otherwise
    // wait for it.
    con_.reset();
    con_ = pool_->Acquire();
  }
  return *con_;
}

}  // namespace vek::konfig
