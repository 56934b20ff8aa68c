// The start of the data-exchange interface (initAPI), run once by the
// service start when [API] Aktiv is on, before the server accepts requests:
// vekapi.ini into the published APIKonfig with one "[Konfig]" line per
// switch, the release triggers, the options WEB_API_KARTE_REC,
// WEB_API_KARTE_SEND and RUMINETB, the WebSocket keep-alive and, with the
// master-data export on, stammdatensync.ini into StammdatenFelder.
//
// A failing step is logged "[ERROR] [initAPI] " + message and ends the
// start of the interface; what was published before it stays (so with the
// database unreachable the switches are in place, but no trigger is made
// and the keep-alive does not run). It never raises.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace vek {

class DbPool;

struct InitAPIContext {
  // The program folder (vekapi.ini, stammdatensync.ini).
  std::filesystem::path folder;
  // [API] StammDatenSync of vekweb.ini.
  bool stammdaten = false;
  // Starts the keep-alive timer at this interval.
  std::function<void(std::chrono::milliseconds)> startKeepAlive;
  // The database; null: "VEK".
  DbPool* pool = nullptr;
};

inline constexpr std::chrono::milliseconds kKeepAliveInterval{30000};

void initAPI(const InitAPIContext& context) noexcept;

}  // namespace vek
