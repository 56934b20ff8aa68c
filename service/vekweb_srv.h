// The service object vekwebservice: the start and stop of the web service,
// the fields every request handler reads, the timers on the main loop, the
// TLS front program and the image source of the HTML renderer.
//
// Threads: the object is made on the main thread, whose loop runs the
// timers and the queued events (the end of the TLS front program among
// them); ServiceStart and ServiceStop run on the service thread; requests
// run on the HTTP server's workers. Every field is written by the start
// before the HTTP server accepts requests and only read afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/logfile.h"
#include "core/sessionadmin.h"
#include "core/serveroptions.h"
#include "core/sessionlist.h"
#include "platform/http_server.h"
#include "platform/ini.h"
#include "platform/mainloop.h"
#include "service/processrunner.h"
#include "service/telegramlink.h"

namespace vek {

class Tvekwebservice {
 public:
  // The one service object of the process, on the main thread's loop; the
  // session timer runs from now on (it finds no sessions before the start).
  explicit Tvekwebservice(MainLoop& mainLoop);
  ~Tvekwebservice();
  Tvekwebservice(const Tvekwebservice&) = delete;
  Tvekwebservice& operator=(const Tvekwebservice&) = delete;

  // The start sequence; gives Started. A failed start leaves the service
  // stopped (the log says why).
  bool ServiceStart();
  // The stop sequence; gives Stopped. The log is closed last.
  bool ServiceStop();
  bool Started() const { return started_; }
  bool Stopped() const { return stopped_; }

  // The regional-format check at the end of the start; raises when its
  // system message cannot be recorded.
  void checkTimeFormat();
  // The end of the TLS front program (main loop): logs it and starts the
  // program again after a short pause while its command line is set.
  void sslproxyTerminate(int exitCode);
  // Image source of the HTML renderer: the bytes of the picture named by
  // src, or nothing (logged at level 0) when it cannot be loaded. Wiki
  // sources ("/wikifile/Kategorie:datei.png?...") must lie inside the wiki
  // folder.
  std::optional<std::string> htmlvImageRequest(std::string_view src);
  // The one way to announce a change (the telegram link's sender).
  void sendtelegramm(std::string_view telegram) noexcept;

  // For initAPI: the keep-alive timer at this interval, started.
  void StartKeepAlive(std::chrono::milliseconds interval);

  // The server's session list (made by the start; before it an empty list
  // with the IP check on).
  std::shared_ptr<SessionList> Sessions() const;
  // The HTTP/WebSocket server; null before the start has made it.
  std::shared_ptr<http::HttpServer> Server() const;
  // The port the HTTP server listens on (0 before it runs).
  std::uint16_t HttpPort() const { return httpPort_; }
  // The TLS front program's command line (empty when none runs or it has
  // been ended) and the process id of the running program (-1 when none).
  std::vector<std::string> SslProxyCommand() const;
  int SslProxyPid() const { return sslproxy_.pid(); }

  // ---- Fields read by the handlers ----
  std::unique_ptr<TLogFile> LogFileSys;
  std::unique_ptr<IniFile> ini;
  std::string version = "2.8.8.2";
  std::string organisation;  // [VEKweb] Organisation
  bool bCheckIP = true;
  bool bAPI = false;
  bool bStammdaten = false;
  bool doreadcard = false;
  std::string regex_pw;
  // Status and state colours, status order, shown statuses and the closing
  // option (statusfarben, einsatzklarcolor, ..., bSetEinsatzBeendetS1).
  ServerOptions options;
  std::string sSecretKey_JWT;
  std::string sSecretKey_Files;
  std::string sURLToken;
  // Serialises all PDF production.
  std::timed_mutex ReportMutex;
  // The telegram link to the central operations server; its own reconnect
  // tick every 20 s plays the reconnect timer.
  TTelegramClient tcpclient;

  MainLoop& mainLoop;
  MainLoop::TimerId sessiontimer = 0;
  MainLoop::TimerId tmrWsAccounts = 0;
  MainLoop::TimerId tmrKeepAlive = 0;

 private:
  void Log(int level, std::string_view text) noexcept;
  // Raises the limit of open files to what the connections need; logs when
  // the hard limit keeps it lower.
  void RaiseOpenFiles(std::uint64_t needed);
  void AdjustLocalhost();
  void StartSslProxy();
  void RestartSslProxy();
  void PublishOwnAddress(bool https);
  void InstallPageServices();
  // A request may send a body above the small limit: its cookie names a
  // live session of this client.
  bool LargeBodyAllowed(const http::BodyGateRequest& request) const;

  std::atomic<bool> started_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint16_t> httpPort_{0};

  mutable std::mutex mu_;  // sessions_, server_
  std::shared_ptr<SessionList> sessions_;
  std::shared_ptr<http::HttpServer> server_;

  mutable std::mutex proxyMu_;  // the front program's command line and its (re)start
  std::vector<std::string> sslproxyCommand_;
  MainLoop::TimerId proxyRestartTimer_ = 0;
  ProcessRunner sslproxy_;
  // The session timer's rounds run here, off the main thread.
  SessionTimerThread sessionRounds_;
};

// The service object of the process; null when none exists.
Tvekwebservice* vekwebservice();

// Pause before the TLS front program is started again after it ended.
inline constexpr std::chrono::milliseconds kSslProxyRestartDelay{1000};
// The stop lets requests in flight finish and answer for up to this long.
inline constexpr std::chrono::milliseconds kStopDrainTimeout{10000};

}  // namespace vek
