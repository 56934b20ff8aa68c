#include "api/initapi.h"

#include <exception>
#include <string>
#include <system_error>

#include "api/apikonfig.h"
#include "api/freigabetrigger.h"
#include "api/uniqueidclaims.h"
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

// The steps on the database: the release triggers, the claims of the
// writers' keys (with the report of doubled keys), the options and then the
// keep-alive.
void DatabaseSteps(const InitAPIContext& ctx) {
  const APIKonfig& konfig = CurrentAPIKonfig();
  auto con = NewConnection(ctx.pool);
  for (const auto& trigger : FreigabeTriggers()) ExecuteSQL(*con, trigger.statement);
  EnsureUniqueIDClaims(*con);
  RecordSwitch(*con, "WEB_API_KARTE_REC", konfig.Switch("RLagekarte"));
  RecordSwitch(*con, "WEB_API_KARTE_SEND", konfig.Switch("SLagekarte"));
  SwitchOffJournalOption(*con);
  if (ctx.startKeepAlive) ctx.startKeepAlive(kKeepAliveInterval);
}

void ReadMasterDataColumns(const InitAPIContext& ctx) {
  if (!ctx.stammdaten) return;
  const fs::path masterIni = ctx.folder / "stammdatensync.ini";
  std::error_code ec;
  if (fs::is_regular_file(masterIni, ec))
    PublishStammdatenFelder(ReadStammdatenFelder(masterIni));
  else
    addlogsync(
        "Stammdatenexport ist aktiviert, aber es konnte keine stammdatensync.ini Datei "
        "eingelesen werden. Bitte Datei prüfen.");
}

template <typename Step>
bool Logged(Step&& step) noexcept {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    addlogsync(std::string("[ERROR] [initAPI] ") + e.what());
  } catch (...) {
    addlogsync("[ERROR] [initAPI] Unbekannter Fehler");
  }
  return false;
}

void ReadConfiguration(const InitAPIContext& ctx) {
  const fs::path apiIni = ctx.folder / "vekapi.ini";
  std::error_code ec;
  if (!fs::is_regular_file(apiIni, ec))
    addlogsync(
        "API ist aktiviert, aber es konnte keine vekapi.ini Datei eingelesen werden. Bitte Datei "
        "prüfen.");
  PublishStammdatenFelder(StammdatenFelder());
  PublishAPIKonfig(ReadAPIKonfig(apiIni));
  for (const auto& [key, on] : CurrentAPIKonfig().Switches())
    addlogsync("[Konfig] " + key + (on ? ": 1" : ": 0"));
}

}  // namespace

APIStart initAPI(const InitAPIContext& context) noexcept {
  if (!Logged([&] { ReadConfiguration(context); })) return APIStart::kFailed;
  // The master-data columns come from their file: read even when the
  // database is away, so that the export works once it is back.
  const bool database = Logged([&] { DatabaseSteps(context); });
  if (!Logged([&] { ReadMasterDataColumns(context); })) return APIStart::kFailed;
  return database ? APIStart::kComplete : APIStart::kWithoutDatabase;
}

APIStartRetry::~APIStartRetry() { Stop(); }

void APIStartRetry::Start(InitAPIContext context, std::chrono::milliseconds interval) {
  Stop();
  std::lock_guard lock(mu_);
  stop_ = false;
  thread_ = std::thread([this, context = std::move(context), interval] {
    std::unique_lock wait(mu_);
    while (!stop_) {
      if (wake_.wait_for(wait, interval, [this] { return stop_; })) return;
      wait.unlock();
      bool done = false;
      try {
        DatabaseSteps(context);
        done = true;
      } catch (...) {
        // Still without the database; the next round tries again.
      }
      if (done)
        addlogsync(
            "[initAPI] Datenbank erreichbar: Trigger, Optionen und Keep-Alive der API sind "
            "eingerichtet.");
      wait.lock();
      if (done) return;
    }
  });
}

void APIStartRetry::Stop() {
  std::thread ending;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
    ending = std::move(thread_);
  }
  wake_.notify_all();
  if (ending.joinable() && ending.get_id() != std::this_thread::get_id()) ending.join();
  else if (ending.joinable()) ending.detach();
}

}  // namespace vek
