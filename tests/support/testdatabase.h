// A fresh database on the test server for one test (or one fixture): made
// with a unique name, loaded with db/schema.sql (and db/demo.sql on request),
// dropped again at the end.
//
//   vektest::TestDatabase db;                 // schema only
//   vektest::TestDatabase demo({.demo = true});
//   db.RegisterVek();                         // "VEK" now points at it
//   db.WriteIni(dir.path());                  // [Database] of vekweb.ini
//
// The server comes from the environment (VEK_DB_HOST, VEK_DB_PORT,
// VEK_DB_USER, VEK_DB_PASSWORD) or, when unset, from var/testdb/conn.env
// under the source folder (`bash scripts/testdb start`); see dbserverenv.h.
// The constructor raises std::runtime_error when the server cannot be
// reached or a script fails, so a test without a database fails loudly.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_pool.h"

struct st_mysql;

namespace vektest {

// The test server (database: the name from the settings, "vekdb").
vek::DbSettings TestDbServer();

class TestDatabase {
 public:
  struct Options {
    bool schema = true;  // load db/schema.sql
    bool demo = false;   // then db/demo.sql
  };

  TestDatabase();
  explicit TestDatabase(Options options);
  ~TestDatabase();  // unregisters "VEK" when RegisterVek was called, drops the database
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& name() const { return name_; }
  // Connection settings for this database (TCP).
  vek::DbSettings settings() const;
  // A pool on this database, made on first use (kept until the end; safe
  // to ask for from several threads).
  vek::DbPool& pool();
  // Registers the connection definition "VEK" on this database.
  void RegisterVek(vek::DbPoolOptions options = {});
  // Writes section Database (Hostname, Port, Database, User, Passwort) into
  // folder/vekweb.ini, keeping the file's other lines; returns the file.
  std::filesystem::path WriteIni(const std::filesystem::path& folder) const;

  // Direct statements on an administrative connection to this database
  // (outside the pool); raise std::runtime_error on failure.
  void Exec(std::string_view sql);
  // First column of the first row as the server sends it; "" for no row or NULL.
  std::string Scalar(std::string_view sql);
  // All rows as the server sends them (NULL as "").
  std::vector<std::vector<std::string>> Rows(std::string_view sql);
  // Runs a script file through the mariadb command-line client.
  void LoadFile(const std::filesystem::path& sqlFile);

 private:
  st_mysql* admin_ = nullptr;
  vek::DbSettings server_;
  std::string name_;
  std::unique_ptr<vek::DbPool> pool_;
  std::once_flag poolOnce_;
  bool registered_ = false;
};

}  // namespace vektest
