// TVEKDatabase (module VEKDatenbank): one connection to the operations
// database, checked to be the family's own database and new enough, with
// the typed operations the tools use on it (options, user login, journal
// inserts with a checksum, radio and TETRA look-ups, operation status and
// counts, casualty counts, map layers).
//
// The connection comes from a pool of one connection on the shared database
// layer (utf8mb4); a link that broke is replaced at the next use. Failures
// are exceptions (DbError or std::runtime_error) with the texts of the
// operations; the few operations documented so turn errors into results.
// Texts are UTF-8; cuts count characters.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/db_pool.h"
#include "core/db_query.h"
#include "konfig/vekconnectioninfo.h"

namespace vek::https {
struct Proxy;
}

namespace vek::konfig {

enum class TEinsatzstatus {
  esErfasst,
  esDisponiert,
  esAlarmiert,
  esBeendet,
  esUnwetter,
  esTermin,
  esGeschlossen,
  esUnbekannt
};
using TEinsatzstatuus = std::set<TEinsatzstatus>;

enum class TTetraType { tetraUnbekannt, tetraISSI, tetraGSSI };

struct TVEKPatientenCounter {
  int anzPatRot = 0;
  int anzPatGelb = 0;
  int anzPatGruen = 0;
  int anzPatBlau = 0;
  int anzPatTot = 0;
  int anzPatUnverletzt = 0;
  int anzPatUngesichtet = 0;
  void Reset() { *this = TVEKPatientenCounter{}; }
};

struct TTetraIdentityA {
  std::string Identitiy;
  TTetraType Typ = TTetraType::tetraUnbekannt;
};

struct TTetraDeviceUser {
  std::string ISSI;
  std::string Rufname;
  int HelferID = -1;
};

// The status word of EINSAETZE.STATUS ("Erfasst" ...); empty for esUnbekannt.
std::string StatusWord(TEinsatzstatus status);

// True when version a is at least version b (dotted whole numbers, missing
// parts count as 0); false when a part is not a whole number.
bool CompareVersions(const std::string& a, const std::string& b);

class TVEKDatabase {
 public:
  using Notify = std::function<void(TVEKDatabase&)>;
  using ErrorNotify = std::function<void(TVEKDatabase&, const std::exception&)>;

  TVEKDatabase();
  TVEKDatabase(const TVEKDatabaseConnectionInfo& konfig, const std::string& dbVersionMin);
  ~TVEKDatabase();
  TVEKDatabase(const TVEKDatabase&) = delete;
  TVEKDatabase& operator=(const TVEKDatabase&) = delete;

  Notify OnBeforeConnect, OnAfterConnect, OnBeforeClose, OnAfterClose;
  // Every database error of the connection's own operations, before it is raised.
  ErrorNotify OnError;

  // ---- Configuration (refused while connected) ----
  const TVEKDatabaseConnectionInfo& DBKonfig() const { return rec_; }
  void Reset();
  void AssignKonfig(const TVEKDatabaseConnectionInfo& konfig);
  void SetServerName(const std::string& v);
  void SetDatabaseName(const std::string& v);
  void SetUsername(const std::string& v);
  void SetPassword(const std::string& v);
  void SetDBVersionCheckMin(const std::string& v);
  void SetSSLCertificate(const std::string& v);
  void SetSSLKey(const std::string& v);
  void SetCACertificate(const std::string& v);
  void SetServerPort(int v);
  void SetSSLConnection(bool v);

  // ---- Connection ----
  bool Connected() const;
  void OpenDatabase();
  void CloseDatabase();
  std::string GetDBVersion();
  // The connection in use (replaced first when its link broke).
  Connection& DBConnection();

  // ---- Queries (valid until the database is closed or its link replaced) ----
  std::unique_ptr<Query> CreateNewDBQuery();
  std::unique_ptr<Query> PrepareNewDBQuery(const std::string& sql);
  std::unique_ptr<Query> ExecuteNewDBQuery(const std::string& sql);
  void ExecuteDBCommand(const std::string& sql);
  bool CheckSQLExecute(Query& query, std::string& errorMsg);
  bool CheckTabelleExistiert(const std::string& table);
  bool CheckColumnExistiert(const std::string& table, const std::string& column);
  // table and filter come from the calling code, never from users.
  long long CountRecordsets(const std::string& table, const std::string& filter);
  static void AddFilterORToSQL(std::string& filter, const std::string& add);
  static void AddFilterANDToSQL(std::string& filter, const std::string& add);

  // ---- Options ----
  std::string GetOptionString(const std::string& option, const std::string& def);
  void SetOptionString(const std::string& option, const std::string& value);
  void DeleteOptionValue(const std::string& option);
  // One character (UTF-8): the value's first, def when the value is empty.
  std::string GetOptionChar(const std::string& option, const std::string& def);
  void SetOptionChar(const std::string& option, const std::string& value);
  long long GetOptionInteger(const std::string& option, long long def);
  void SetOptionInteger(const std::string& option, long long value);
  bool GetOptionBoolean(const std::string& option, bool def);
  void SetOptionBoolean(const std::string& option, bool value);
  // Time of day (seconds since midnight) of "hh:nn[:ss]", also after a date.
  std::chrono::seconds GetOptionTime(const std::string& option, std::chrono::seconds def);
  void ProxyKonfigApplyTo(https::Proxy& proxy);
  bool ProxyKonfigAvailable();

  // ---- Users ----
  bool CheckVEKBenutzerAnmeldung(const std::string& user, const std::string& password);
  int GetVEKBenutzerRechte(const std::string& user);

  // ---- Journal-like inserts and tasks ----
  // The new row's ID; -2 on any error.
  long long AddSystemmeldung(int level, int typ, int subId, const std::string& meldung,
                             const std::string& benutzer);
  void AddRueckmeldung(long long einsatznummer, const std::string& benutzer,
                       const std::string& meldung, const std::string& meldeweg,
                       const std::string& meldender);
  void AddMassnahmeLog(long long einsatznummer, const std::string& benutzer,
                       const std::string& meldung);
  // meldung with "%s"/"%d" places filled in order from args ("%%" is "%").
  void AddMassnahmeLog(long long einsatznummer, const std::string& benutzer,
                       const std::string& format, std::initializer_list<std::string> args);
  void AddAufgabeFunk(long long einsatznummer, int telegrammTyp, int funkkreis,
                      const std::string& benutzer, const std::string& daten);
  void AddAufgabeFunk(int telegrammTyp, int funkkreis, const std::string& benutzer,
                      const std::string& daten);
  void AddHistorie(const std::string& rufname, const std::string& meldung,
                   const std::string& meldungKurz, const std::string& kanal, int richtung,
                   int telegrammTyp, const std::string& telegrammData);

  // ---- Radio and TETRA ----
  std::string GetFunkkreisKanal(int funkkreis);
  std::string GetAlarmierungAnalogKlartext(int kanal, const std::string& kodierung);
  std::string GetTETRAGruppeKlartext(long long gssi);
  TTetraDeviceUser GetTETRADeviceUser(const std::string& issi);
  TTetraIdentityA GetTetraIdentity(const std::string& goIssi, bool includeGroups,
                                   bool useRufnameAddOn);

  // ---- Operations, resources, casualties, map ----
  void EinsatzSetStatus(long long einsatznummer, TEinsatzstatus status, const std::string& user);
  TEinsatzstatus EinsatzGetStatus(long long einsatznummer);
  TEinsatzstatus GetEinsatzStatus(long long enr);
  long long CountEinsatzInStatus(const TEinsatzstatuus& status);
  long long CountEinsatzInStatus(const TEinsatzstatuus& status, const std::string& additionalFilter);
  // The condition CountEinsatzInStatus counts with.
  static std::string EinsatzStatusFilter(const TEinsatzstatuus& status,
                                         const std::string& additionalFilter);
  long long EinsatzCountEM(long long einsatznummer);
  long long CountEinsatzmittelImEinsatz(long long enr) { return EinsatzCountEM(enr); }
  TVEKPatientenCounter UHS_GetPatientenNumber(const std::string& nameUhs);
  void MAP_GetListUserLayer(std::vector<std::string>& layers);
  long long MAP_GetLayerIdByName(const std::string& layerName);

 private:
  void CheckDatabase();
  void RefuseWhileConnected() const;
  // A statement with values bound to :param1, :param2, ...: Select opens it
  // (standing on its first row), Exec runs it. Errors reach OnError first.
  std::unique_ptr<Query> Select(const std::string& sql, const std::vector<DbValue>& values = {});
  std::unique_ptr<Query> Exec(const std::string& sql, const std::vector<DbValue>& values = {});
  std::unique_ptr<Query> Run(const std::string& sql, const std::vector<DbValue>& values, bool open);

  TVEKDatabaseConnectionInfo rec_;
  std::unique_ptr<DbPool> pool_;
  std::unique_ptr<Connection> con_;
};

}  // namespace vek::konfig
