#include "api/initapi.h"

#include <exception>
#include <string>
#include <system_error>

#include "api/apikonfig.h"
#include "api/freigabetrigger.h"
#include "core/db.h"
#include "core/logfile.h"

namespace vek {

namespace {

namespace fs = std::filesystem;

// A map switch recorded in OPTIONEN: on inserts or updates the row, off
// only updates a row that is there.
void RecordSwitch(Connection& con, std::string_view option, bool on) {
  if (on)
    ExecuteSQL(con,
               "INSERT INTO optionen SET NAME = :param1, WERT = '1' ON DUPLICATE KEY UPDATE "
               "WERT = '1'",
               {DbValue(std::string(option))});
  else
    ExecuteSQL(con, "UPDATE optionen SET WERT = '0' WHERE NAME = :param1",
               {DbValue(std::string(option))});
}

// The installation's "Maßn. + Rückm. in ETB" must be off while the sync
// service exchanges data.
void SwitchOffJournalOption(Connection& con) {
  auto q = OpenQuery(con, "SELECT WERT FROM optionen WHERE NAME = 'RUMINETB'");
  if (q->Eof() || FieldAsStringDef(*q, "WERT", "") != "1") return;
  q.reset();
  ExecuteSQL(con, "UPDATE optionen SET WERT = '0' WHERE NAME = 'RUMINETB'");
  addlogsync(
      "Die Einstellung \"Maßn. + Rückm. in ETB\" aus den VEK-Einstellungen wurde deaktiviert, "
      "da diese nicht bei der Verwendung von VEKsync aktiv sein darf.");
}

void Run(const InitAPIContext& ctx) {
  const fs::path apiIni = ctx.folder / "vekapi.ini";
  std::error_code ec;
  if (!fs::is_regular_file(apiIni, ec))
    addlogsync(
        "API ist aktiviert, aber es konnte keine vekapi.ini Datei eingelesen werden. Bitte Datei "
        "prüfen.");
  PublishStammdatenFelder(StammdatenFelder());
  PublishAPIKonfig(ReadAPIKonfig(apiIni));
  const APIKonfig& konfig = CurrentAPIKonfig();
  for (const auto& [key, on] : konfig.Switches())
    addlogsync("[Konfig] " + key + (on ? ": 1" : ": 0"));

  auto con = NewConnection(ctx.pool);
  for (const auto& trigger : FreigabeTriggers()) ExecuteSQL(*con, trigger.statement);
  RecordSwitch(*con, "WEB_API_KARTE_REC", konfig.Switch("RLagekarte"));
  RecordSwitch(*con, "WEB_API_KARTE_SEND", konfig.Switch("SLagekarte"));
  SwitchOffJournalOption(*con);
  if (ctx.startKeepAlive) ctx.startKeepAlive(kKeepAliveInterval);
  con.reset();

  if (ctx.stammdaten) {
    const fs::path masterIni = ctx.folder / "stammdatensync.ini";
    if (fs::is_regular_file(masterIni, ec))
      PublishStammdatenFelder(ReadStammdatenFelder(masterIni));
    else
      addlogsync(
          "Stammdatenexport ist aktiviert, aber es konnte keine stammdatensync.ini Datei "
          "eingelesen werden. Bitte Datei prüfen.");
  }
}

}  // namespace

void initAPI(const InitAPIContext& context) noexcept {
  try {
    Run(context);
  } catch (const std::exception& e) {
    addlogsync(std::string("[ERROR] [initAPI] ") + e.what());
  } catch (...) {
    addlogsync("[ERROR] [initAPI] Unbekannter Fehler");
  }
}

}  // namespace vek
