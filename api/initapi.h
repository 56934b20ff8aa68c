// The start of the data-exchange interface (initAPI), run once by the
// service start when [API] Aktiv is on, before the server accepts requests:
// vekapi.ini into the published APIKonfig with one "[Konfig]" line per
// switch, the release triggers, the options WEB_API_KARTE_REC,
// WEB_API_KARTE_SEND and RUMINETB, the WebSocket keep-alive and, with the
// master-data export on, stammdatensync.ini into StammdatenFelder.
//
// A failing step is logged "[ERROR] [initAPI] " + message. Reading the
// files comes first: when it fails, nothing follows. The steps on the
// database (triggers, options, keep-alive) failing leave the interface
// without them; the master-data columns are read all the same, and
// APIStartRetry takes the database steps up again until they succeed once.
// It never raises.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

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

enum class APIStart {
  kComplete,
  kWithoutDatabase,  // the database steps failed; APIStartRetry can finish them
  kFailed,           // the configuration could not be read
};

APIStart initAPI(const InitAPIContext& context) noexcept;

// The database steps of initAPI again, on a thread of its own, every
// interval until they succeed once; then the line "[initAPI] Datenbank
// erreichbar: ..." is logged and the thread ends. Stop (and the destructor)
// end it before its next round and wait for a round under way.
class APIStartRetry {
 public:
  APIStartRetry() = default;
  ~APIStartRetry();
  APIStartRetry(const APIStartRetry&) = delete;
  APIStartRetry& operator=(const APIStartRetry&) = delete;

  void Start(InitAPIContext context, std::chrono::milliseconds interval);
  void Stop();

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

inline constexpr std::chrono::milliseconds kAPIStartRetryInterval{5000};

}  // namespace vek
