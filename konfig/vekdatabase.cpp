// TVEKDatabase: configuration, connection, the database check, queries and
// options. The other operations are in vekdatabase_ops.cpp.
#include "konfig/vekdatabase.h"

#include <filesystem>
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/wholenumber.h"
#include "platform/httpsget.h"
#include "platform/text.h"

namespace vek::konfig {
namespace {

std::vector<std::string> SplitDots(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '.') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Seconds since midnight of "hh:nn[:ss]", the last blank-separated part of
// the text that holds a colon (a date before it does not count).
std::optional<int> ParseTimeOfDay(const std::string& value) {
  std::string part;
  for (std::size_t pos = 0; pos <= value.size();) {
    std::size_t end = value.find(' ', pos);
    if (end == std::string::npos) end = value.size();
    std::string piece = value.substr(pos, end - pos);
    if (piece.find(':') != std::string::npos) part = piece;
    pos = end + 1;
  }
  if (part.empty()) return std::nullopt;
  std::vector<int> fields;
  std::size_t pos = 0;
  while (pos <= part.size()) {
    std::size_t end = part.find(':', pos);
    if (end == std::string::npos) end = part.size();
    const std::string f = part.substr(pos, end - pos);
    if (f.empty() || f.size() > 2 || f.find_first_not_of("0123456789") != std::string::npos)
      return std::nullopt;
    fields.push_back(std::stoi(f));
    pos = end + 1;
  }
  if (fields.size() < 2 || fields.size() > 3) return std::nullopt;
  if (fields.size() == 2) fields.push_back(0);
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

constexpr const char* kNotConnected = "Datenbank nicht verbunden";

}  // namespace

bool CompareVersions(const std::string& a, const std::string& b) {
  std::vector<std::string> pa = SplitDots(a), pb = SplitDots(b);
  while (pa.size() < pb.size()) pa.push_back("0");
  while (pb.size() < pa.size()) pb.push_back("0");
  for (std::size_t i = 0; i < pa.size(); ++i) {
    auto va = ParseWholeNumber(pa[i]);
    auto vb = ParseWholeNumber(pb[i]);
    if (!va || !vb) return false;
    if (*vb < *va) return true;
    if (*va < *vb) return false;
  }
  return true;
}

TVEKDatabase::TVEKDatabase() { rec_.Reset(); }

TVEKDatabase::TVEKDatabase(const TVEKDatabaseConnectionInfo& konfig, const std::string& dbVersionMin)
    : TVEKDatabase() {
  AssignKonfig(konfig);
  SetDBVersionCheckMin(dbVersionMin);
}

TVEKDatabase::~TVEKDatabase() {
  try {
    if (con_) CloseDatabase();
  } catch (...) {
  }
}

// ---- Configuration ----

void TVEKDatabase::RefuseWhileConnected() const {
  if (Connected())
    throw std::runtime_error(
        "Die Datenbank-Konfiguration kann nicht geändert werden, während die Datenbank verbunden ist.");
}

void TVEKDatabase::Reset() {
  RefuseWhileConnected();
  rec_.Reset();
}

void TVEKDatabase::AssignKonfig(const TVEKDatabaseConnectionInfo& konfig) {
  RefuseWhileConnected();
  rec_ = konfig;
}

#define VEK_TEXT_SETTER(Name, Field)              \
  void TVEKDatabase::Set##Name(const std::string& v) { \
    RefuseWhileConnected();                       \
    rec_.Field = text::Trim(v);                   \
  }
VEK_TEXT_SETTER(ServerName, ServerName)
VEK_TEXT_SETTER(DatabaseName, DatabaseName)
VEK_TEXT_SETTER(Username, Username)
VEK_TEXT_SETTER(Password, Password)
VEK_TEXT_SETTER(DBVersionCheckMin, DBVersionMin)
VEK_TEXT_SETTER(SSLCertificate, SSLCertificate)
VEK_TEXT_SETTER(SSLKey, SSLKey)
VEK_TEXT_SETTER(CACertificate, CACertificate)
#undef VEK_TEXT_SETTER

void TVEKDatabase::SetServerPort(int v) {
  RefuseWhileConnected();
  rec_.ServerPort = v;
}

void TVEKDatabase::SetSSLConnection(bool v) {
  RefuseWhileConnected();
  rec_.SSLConnection = v;
}

// ---- Connection ----

bool TVEKDatabase::Connected() const { return con_ != nullptr; }

void TVEKDatabase::OpenDatabase() {
  if (OnBeforeConnect) OnBeforeConnect(*this);
  if (rec_.ServerName.empty()) throw std::runtime_error("Kein Datenbank-Server definiert");
  if (rec_.DatabaseName.empty()) throw std::runtime_error("Kein Datenbankname definiert");
  if (rec_.Username.empty()) throw std::runtime_error("Kein Datenbank-Benutzer definiert");
  if (!rec_.SSLCertificate.empty() && rec_.SSLKey.empty())
    throw std::runtime_error("Privater Schlüsel für SSL/TSL nicht definiert");
  if (!rec_.SSLCertificate.empty() && !FileExists(rec_.SSLCertificate))
    throw std::runtime_error("Zertifikatsdatei für SSL/TSL nicht gefunden");
  if (!rec_.SSLKey.empty() && !FileExists(rec_.SSLKey))
    throw std::runtime_error("Schlüsseldatei für SSL/TSL nicht gefunden");
  if (!rec_.CACertificate.empty() && !FileExists(rec_.CACertificate))
    throw std::runtime_error("CA-Zertifikat für Server-Verifikation nicht gefunden");
  if (con_) CloseDatabase();

  DbSettings s;
  s.host = rec_.ServerName;
  s.port = rec_.ServerPort > 0 && rec_.ServerPort < 65536 ? static_cast<unsigned>(rec_.ServerPort) : 3306;
  s.database = rec_.DatabaseName;
  s.user = rec_.Username;
  s.password = rec_.Password;
  s.tls = rec_.SSLConnection;
  s.tlsCertificate = rec_.SSLCertificate;
  s.tlsKey = rec_.SSLKey;
  s.tlsCaFile = rec_.CACertificate;
  s = WithInteractiveTimeouts(s);
  DbPoolOptions o;
  o.maxConnections = 1;
  o.checkoutWait = std::chrono::milliseconds(1000);
  try {
    pool_ = std::make_unique<DbPool>(s, o);
    con_ = pool_->Acquire();
  } catch (const std::exception& e) {
    con_.reset();
    pool_.reset();
    if (OnError) OnError(*this, e);
    throw;
  }
  try {
    CheckDatabase();
  } catch (...) {
    // A database that is not ours (or too old) is not kept open.
    con_.reset();
    pool_.reset();
    throw;
  }
  if (OnAfterConnect) OnAfterConnect(*this);
}

void TVEKDatabase::CloseDatabase() {
  if (!con_ && !pool_) return;
  if (OnBeforeClose) OnBeforeClose(*this);
  con_.reset();
  pool_.reset();
  if (OnAfterClose) OnAfterClose(*this);
}

Connection& TVEKDatabase::DBConnection() {
  if (!con_) throw std::runtime_error(kNotConnected);
  if (con_->IsBroken()) {
    con_.reset();  // back into the pool, which closes a broken link
    con_ = pool_->Acquire();
  }
  return *con_;
}

void TVEKDatabase::CheckDatabase() {
  if (!Connected()) throw std::runtime_error(kNotConnected);
  if (!CheckTabelleExistiert("OPTIONEN"))
    throw std::runtime_error("Datenbank fehlerhaft (Tabelle OPTIONEN nicht vorhanden)");
  auto q = Select("SELECT COUNT(*) FROM OPTIONEN WHERE NAME = :param1 AND WERT = :param2",
                  {DbValue("DBNAME"), DbValue("VEK4MDB")});
  if (q->Field(0).AsInteger() == 0) throw std::runtime_error("Datenbank fehlerhaft (DBNAME ungültig)");
  const std::string version = GetDBVersion();
  if (version.empty()) throw std::runtime_error("Datenbank fehlerhaft (DBVERSION fehlerhaft).");
  const std::string min = text::Trim(rec_.DBVersionMin);
  if (!min.empty() && !CompareVersions(version, min))
    throw std::runtime_error("Die VEK-Datenbank hat die falsche Version\r\n" + version + " (ist) < " +
                             min + " (soll)");
}

std::string TVEKDatabase::GetDBVersion() {
  if (!Connected()) throw std::runtime_error(kNotConnected);
  auto q = Select("SELECT WERT FROM OPTIONEN WHERE NAME = :param1", {DbValue("DBVERSION")});
  if (q->Eof()) throw std::runtime_error("Datenbank fehlerhaft (DBVERSION nicht gefunden).");
  return q->Field(0).AsString();
}

// ---- Queries ----

std::unique_ptr<Query> TVEKDatabase::Run(const std::string& sql, const std::vector<DbValue>& values,
                                         bool open) {
  auto q = CreateNewDBQuery();
  try {
    q->SetSQL(sql);
    if (!values.empty()) q->SetParamList(values);
    if (open)
      q->Open();
    else
      q->ExecSQL();
  } catch (const std::exception& e) {
    if (OnError) OnError(*this, e);
    throw;
  }
  return q;
}

std::unique_ptr<Query> TVEKDatabase::Select(const std::string& sql, const std::vector<DbValue>& values) {
  return Run(sql, values, true);
}

std::unique_ptr<Query> TVEKDatabase::Exec(const std::string& sql, const std::vector<DbValue>& values) {
  return Run(sql, values, false);
}

std::unique_ptr<Query> TVEKDatabase::CreateNewDBQuery() {
  if (!Connected()) throw std::runtime_error(kNotConnected);
  return NewQuery(DBConnection());
}

std::unique_ptr<Query> TVEKDatabase::PrepareNewDBQuery(const std::string& sql) {
  auto q = CreateNewDBQuery();
  q->SetSQL(sql);
  return q;
}

std::unique_ptr<Query> TVEKDatabase::ExecuteNewDBQuery(const std::string& sql) { return Select(sql); }

void TVEKDatabase::ExecuteDBCommand(const std::string& sql) { Exec(sql); }

bool TVEKDatabase::CheckSQLExecute(Query& query, std::string& errorMsg) {
  try {
    query.Open();
    query.Close();
    return true;
  } catch (const std::exception& e) {
    errorMsg = e.what();
    return false;
  }
}

bool TVEKDatabase::CheckTabelleExistiert(const std::string& table) {
  auto q = Select(
      "SELECT COUNT(*) FROM information_schema.tables WHERE TABLE_NAME = :param1 AND TABLE_SCHEMA = :param2",
      {DbValue(text::AsciiLower(table)), DbValue(text::AsciiLower(rec_.DatabaseName))});
  return q->Field(0).AsInteger() > 0;
}

bool TVEKDatabase::CheckColumnExistiert(const std::string& table, const std::string& column) {
  auto q = Select(
      "SELECT COUNT(*) FROM information_schema.columns WHERE TABLE_NAME = :param1 AND TABLE_SCHEMA = :param2"
      " AND COLUMN_NAME = :param3",
      {DbValue(text::AsciiLower(table)), DbValue(text::AsciiLower(rec_.DatabaseName)),
       DbValue(text::AsciiLower(column))});
  return q->Field(0).AsInteger() > 0;
}

long long TVEKDatabase::CountRecordsets(const std::string& table, const std::string& filter) {
  std::string sql = "SELECT COUNT(*) FROM " + QuoteIdentifier(table);
  if (!filter.empty()) sql += " WHERE " + filter;
  return Select(sql)->Field(0).AsInteger();
}

void TVEKDatabase::AddFilterORToSQL(std::string& filter, const std::string& add) {
  if (add.empty()) throw std::runtime_error("SQL-Bedingung ist leer");
  filter += (filter.empty() ? "(" : " OR (") + add + ")";
}

void TVEKDatabase::AddFilterANDToSQL(std::string& filter, const std::string& add) {
  if (add.empty()) throw std::runtime_error("SQL-Bedingung ist leer");
  filter += (filter.empty() ? "(" : " AND (") + add + ")";
}

// ---- Options ----

std::string TVEKDatabase::GetOptionString(const std::string& option, const std::string& def) {
  auto q = Select("SELECT WERT FROM OPTIONEN WHERE UPPER(NAME) = UPPER(:param1) LIMIT 1", {DbValue(option)});
  if (q->Eof() || q->Field(0).IsNull()) return def;
  return q->Field(0).AsString();
}

void TVEKDatabase::SetOptionString(const std::string& option, const std::string& value) {
  Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES (:param1, :param2) ON DUPLICATE KEY UPDATE WERT = :param2",
       {DbValue(option), DbValue(value)});
}

void TVEKDatabase::DeleteOptionValue(const std::string& option) {
  Exec("DELETE FROM OPTIONEN WHERE UPPER(NAME) = UPPER(:param1)", {DbValue(option)});
}

std::string TVEKDatabase::GetOptionChar(const std::string& option, const std::string& def) {
  const std::string v = GetOptionString(option, "");
  return v.empty() ? def : text::Utf8Left(v, 1);
}

void TVEKDatabase::SetOptionChar(const std::string& option, const std::string& value) {
  SetOptionString(option, text::Utf8Left(value, 1));
}

long long TVEKDatabase::GetOptionInteger(const std::string& option, long long def) {
  const std::string v = GetOptionString(option, std::to_string(def));
  if (auto n = ParseWholeNumber(v)) return *n;
  std::size_t digits = 0;
  while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9') ++digits;
  if (digits == 0) return 0;
  auto lead = ParseWholeNumber(std::string_view(v).substr(0, digits));
  return lead ? *lead : 0;
}

void TVEKDatabase::SetOptionInteger(const std::string& option, long long value) {
  SetOptionString(option, std::to_string(value));
}

bool TVEKDatabase::GetOptionBoolean(const std::string& option, bool def) {
  const std::string v = GetOptionString(option, "");
  return v.empty() ? def : v == "1";
}

void TVEKDatabase::SetOptionBoolean(const std::string& option, bool value) {
  SetOptionString(option, value ? "1" : "0");
}

std::chrono::seconds TVEKDatabase::GetOptionTime(const std::string& option, std::chrono::seconds def) {
  const std::string v = text::Trim(GetOptionString(option, ""));
  if (v.empty()) return def;
  auto t = ParseTimeOfDay(v);
  return t ? std::chrono::seconds(*t) : def;
}

void TVEKDatabase::ProxyKonfigApplyTo(https::Proxy& proxy) {
  proxy.host = GetOptionString("PROXY_SERVER", "");
  proxy.port = static_cast<long>(GetOptionInteger("PROXY_PORT", 80));
  proxy.user = GetOptionString("PROXY_USERNAME", "");
  proxy.password = proxy.user.empty() ? std::string() : GetOptionString("PROXY_PASSWORD", "");
}

bool TVEKDatabase::ProxyKonfigAvailable() { return !GetOptionString("PROXY_SERVER", "").empty(); }

}  // namespace vek::konfig
