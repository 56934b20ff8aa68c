// Where the test database server is: each of VEK_DB_HOST, VEK_DB_PORT,
// VEK_DB_USER, VEK_DB_PASSWORD and VEK_DB_NAME from the environment or, when
// unset or empty, from var/testdb/conn.env under the source folder (written
// by `bash scripts/testdb start`). Header only, so that the benchmarks can
// use it without the test support library.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/db_pool.h"

namespace vektest {

// The lines NAME=value of a conn.env file (none when it is missing).
inline std::map<std::string, std::string> ReadConnEnv(const std::filesystem::path& file) {
  std::map<std::string, std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

// Connection settings of the test server over TCP (the service speaks TCP,
// so do the tests), on the database named by VEK_DB_NAME ("vekdb").
inline vek::DbSettings DbServerFromEnv(
    const std::filesystem::path& connEnv = std::filesystem::path(VEK_SOURCE_DIR) / "var/testdb/conn.env") {
  const auto file = ReadConnEnv(connEnv);
  auto get = [&](const char* key, const char* def) -> std::string {
    if (const char* v = std::getenv(key); v && *v) return v;
    auto it = file.find(key);
    return it != file.end() ? it->second : def;
  };
  vek::DbSettings s;
  s.host = get("VEK_DB_HOST", "127.0.0.1");
  s.port = static_cast<unsigned>(std::stoul(get("VEK_DB_PORT", "3306")));
  s.user = get("VEK_DB_USER", "vek");
  s.password = get("VEK_DB_PASSWORD", "");
  s.database = get("VEK_DB_NAME", "vekdb");
  s.socket.clear();
  return s;
}

}  // namespace vektest
