#include "service/vekweb_srv.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "api/posthandler.h"
#include "core/db.h"
#include "core/logtext.h"
#include "core/mdlanmeldung.h"
#include "core/pageservices.h"
#include "core/telegramkey.h"
#include "platform/fdlimit.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/tls_context.h"
#include "service/dispatcher.h"
#include "service/handlers.h"
#include "service/localaddress.h"
#include "service/quickroutes.h"
#include "service/serverlimits.h"
#include "service/timeformatcheck.h"

namespace vek {

namespace fs = std::filesystem;

namespace {

std::atomic<Tvekwebservice*> g_service{nullptr};

std::string Join(const std::vector<std::string>& lines, std::string_view separator) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += separator;
    out += l;
  }
  return out;
}

std::uint16_t PortValue(long long port, std::string_view what) {
  if (port < 0 || port > 65535)
    throw std::runtime_error("Ungültiger Port " + std::to_string(port) + " (" + std::string(what) +
                             ")");
  return static_cast<std::uint16_t>(port);
}

// A line of the HTTP server itself at most this long (it names request targets).
constexpr std::size_t kServerLogLineLength = 1000;

}  // namespace

Tvekwebservice* vekwebservice() { return g_service.load(); }

void Tvekwebservice::RaiseOpenFiles(std::uint64_t needed) {
  const OpenFileLimit limit = RaiseOpenFileLimit(needed);
  if (limit.enough) return;
  Log(3, "Achtung: Die Grenze offener Dateien (" + std::to_string(limit.hard) +
             ") liegt unter den " + std::to_string(needed) +
             " benötigten; bei vielen Verbindungen werden neue abgewiesen. Bitte LimitNOFILE "
             "erhöhen.");
}

Tvekwebservice::Tvekwebservice(MainLoop& loop)
    : mainLoop(loop), sessions_(std::make_shared<SessionList>(true)) {
  // The round writes one statement per few hundred functions; it runs on a
  // thread of its own so that the events queued behind the tick never wait
  // for the database. A tick while the round before still runs is left out.
  sessiontimer = mainLoop.AddTimer(std::chrono::milliseconds(60000), [this] {
    if (const auto& body = Handlers().sessiontimerTimer) sessionRounds_.Start(body);
  });
  tmrKeepAlive = mainLoop.AddTimer(
      std::chrono::milliseconds(30000),
      [] {
        if (const auto& body = Handlers().tmrKeepAliveTimer) body();
      },
      false);
  tmrWsAccounts = mainLoop.AddTimer(
      std::chrono::milliseconds(60000),
      [] {
        if (const auto& body = Handlers().tmrWsAccountsTimer) body();
      },
      false);
  proxyRestartTimer_ = mainLoop.AddTimer(
      kSslProxyRestartDelay, [this] { RestartSslProxy(); }, false);
  sslproxy_.SetExitHandler(
      [this](int code) { mainLoop.Post([this, code] { sslproxyTerminate(code); }); });
  g_service.store(this);
}

Tvekwebservice::~Tvekwebservice() {
  // What the interface's start still does in the background uses this
  // object (also after a start that failed, which runs no stop).
  if (const auto& stopAPI = Handlers().stopAPI) stopAPI();
  Tvekwebservice* self = this;
  g_service.compare_exchange_strong(self, nullptr);
  {
    std::lock_guard lock(proxyMu_);
    sslproxyCommand_.clear();
  }
  sslproxy_.SetExitHandler({});
  sslproxy_.Terminate();
  if (auto server = Server()) server->Stop();
  tcpclient.Deactivate();
  if (TelegramClient() == &tcpclient) SetTelegramClient(nullptr);
  mainLoop.RemoveTimer(sessiontimer);
  sessionRounds_.Stop();
  mainLoop.RemoveTimer(tmrKeepAlive);
  mainLoop.RemoveTimer(tmrWsAccounts);
  mainLoop.RemoveTimer(proxyRestartTimer_);
  if (LogFileSys && ServiceLog() == LogFileSys.get()) SetServiceLog(nullptr);
}

void Tvekwebservice::Log(int level, std::string_view text) noexcept {
  try {
    if (LogFileSys) LogFileSys->Add(level, text);
  } catch (...) {
  }
}

std::shared_ptr<SessionList> Tvekwebservice::Sessions() const {
  std::lock_guard lock(mu_);
  return sessions_;
}

std::shared_ptr<http::HttpServer> Tvekwebservice::Server() const {
  std::lock_guard lock(mu_);
  return server_;
}

std::vector<std::string> Tvekwebservice::SslProxyCommand() const {
  std::lock_guard lock(proxyMu_);
  return sslproxyCommand_;
}

void Tvekwebservice::sendtelegramm(std::string_view telegram) noexcept {
  tcpclient.sendtelegramm(telegram);
}

void Tvekwebservice::StartKeepAlive(std::chrono::milliseconds interval) {
  mainLoop.SetInterval(tmrKeepAlive, interval);
  mainLoop.SetEnabled(tmrKeepAlive, true);
}

void Tvekwebservice::checkTimeFormat() { vek::checkTimeFormat(); }

bool Tvekwebservice::LargeBodyAllowed(const http::BodyGateRequest& request) const {
  const auto sessions = Sessions();
  if (!sessions) return false;
  http::HeaderList cookies;
  for (const auto& [name, value] : request.headers)
    if (text::SameTextAscii(name, "Cookie")) http::ParseCookieHeader(value, cookies);
  for (const auto& [name, value] : cookies)
    if (name == kSessionCookieName && sessions->Find(value, request.peerIp)) return true;
  return bAPI && LargeAPIPostAllowed(request.method, request.target, request.headers);
}

// ---- Start ----

void Tvekwebservice::AdjustLocalhost() {
  try {
    if (text::SameTextAscii(ini->ReadString("VEK-Server", "Host", "127.0.0.1"), "localhost"))
      ini->WriteString("VEK-Server", "Host", "127.0.0.1");
    if (text::SameTextAscii(ini->ReadString("Database", "Hostname", "127.0.0.1"), "localhost"))
      ini->WriteString("Database", "Hostname", "127.0.0.1");
  } catch (const std::exception& e) {
    Log(3, std::string("Fehler bei Anpassung des Localhosts: ") + e.what());
  }
}

void Tvekwebservice::StartSslProxy() {
  std::lock_guard lock(proxyMu_);
  if (!sslproxyCommand_.empty()) sslproxy_.Start(sslproxyCommand_);
}

void Tvekwebservice::RestartSslProxy() {
  mainLoop.SetEnabled(proxyRestartTimer_, false);
  std::lock_guard lock(proxyMu_);
  if (sslproxyCommand_.empty() || sslproxy_.Running()) return;
  try {
    sslproxy_.Start(sslproxyCommand_);
  } catch (const std::exception& e) {
    Log(3, std::string("SSL-Proxy konnte nicht gestartet werden: ") + e.what());
    mainLoop.SetEnabled(proxyRestartTimer_, true);  // tried again after the pause
  }
}

void Tvekwebservice::sslproxyTerminate(int /*exitCode*/) {
  Log(4, "SSL-Proxy beendet.");
  std::lock_guard lock(proxyMu_);
  if (!sslproxyCommand_.empty()) mainLoop.SetEnabled(proxyRestartTimer_, true);
}

void Tvekwebservice::PublishOwnAddress(bool https) {
  try {
    const auto ip = LocalIpAddress();
    if (!ip) return;
    const std::string url =
        std::string(https ? "https://" : "http://") + *ip + ":" + std::to_string(httpPort_.load());
    ExecSQLByParams(
        "INSERT INTO OPTIONEN (NAME, WERT, VISIBLE) VALUES ('VEKURL', :param1, 0) "
        "ON DUPLICATE KEY UPDATE WERT = VALUES(WERT), VISIBLE = 0",
        {DbValue(url)});
  } catch (const std::exception&) {
    addlogsync("Lokale IP-Adresse von VEKweb konnte nicht ermittelt werden.");
    ExecSQL("DELETE FROM OPTIONEN WHERE NAME = 'VEKURL'");
  }
}

void Tvekwebservice::InstallPageServices() {
  auto services = std::make_shared<PageServices>();
  if (auto current = GetPageServices()) *services = *current;  // routines other modules set
  services->version = version;
  services->organisation = organisation;
  services->doreadcard = doreadcard;
  services->sSecretKey_Files = sSecretKey_Files;
  const ServerOptions opts = options;
  services->StatusColorHTML = [opts](const std::string& status) {
    return opts.StatusColorHTML(status);
  };
  SetPageServices(services);
}

bool Tvekwebservice::ServiceStart() {
  const fs::path dir = paths::ProgramFolder();
  // 1. The log object and the folder of old log files.
  try {
    LogFileSys = std::make_unique<TLogFile>();
    std::error_code ec;
    fs::create_directories(dir / "Logs", ec);
    LogFileSys->SetFolderOldLogFiles(dir / "Logs");
  } catch (...) {
  }
  // 2. The file-link index starts empty.
  try {
    std::ofstream(dir / "files.dat", std::ios::binary | std::ios::trunc).flush();
  } catch (...) {
  }

  try {
    // 3. The log.
    if (!LogFileSys) LogFileSys = std::make_unique<TLogFile>();
    LogFileSys->SetRotateLogFileDaily(true);
    LogFileSys->SetRotateLogFileAtStart(true);
    // A failing database or a flood of refusals must not fill the disk.
    LogFileSys->SetCollapseRepeats(true);
    LogFileSys->Open(dir / "vekweb.log", 7);
    SetServiceLog(LogFileSys.get());
    LogFileSys->Add(5, "VEKweb " + version + " wird gestartet, bitte warten...");

    // 4. The settings, kept for the whole run.
    ini = std::make_unique<IniFile>(dir / "vekweb.ini");
    // An unreadable file reads as empty: say so, or the service runs on its
    // defaults without a word why.
    if (const int err = UnreadableFile(dir / "vekweb.ini"))
      Log(3, "Die Einstellungsdatei " + (dir / "vekweb.ini").string() +
                 " ist vorhanden, kann aber nicht gelesen werden (" + std::strerror(err) +
                 "); es gelten die Voreinstellungen.");
    organisation = ini->ReadString("VEKweb", "Organisation", "");

    // 5.
    AdjustLocalhost();

    // 6. Card reader and the sessions' IP check.
    doreadcard = ini->ReadBool("KVK", "Aktiv", false);
    bCheckIP = ini->ReadBool("Session", "CheckIP", true);
    if (!bCheckIP)
      Log(4, "Achtung: Die Prüfung auf IP-Adressen bei der Sessionzuordnung wurde deaktiviert.");
    {
      // The list before (none but the constructor's) goes after the lock.
      auto fresh = std::make_shared<SessionList>(bCheckIP);
      std::lock_guard lock(mu_);
      sessions_.swap(fresh);
    }

    // 7. The pooled connection definition "VEK"; no connection is opened here.
    const DbSettings db = DbSettingsFromIni(*ini);
    Log(5, "Verbindungsdaten DB: " + Join(db.LogLines(), ", "));
    DbPoolOptions pool;
    pool.maxConnections = DbPool::kMaxConnections;
    RegisterConnectionDef(db, pool);
    Log(5, "Mit Datenbank verbunden und Connection-Pool gestartet.");

    // 8. The data-exchange interface.
    ServiceHandlers& h = Handlers();
    bAPI = ini->ReadBool("API", "Aktiv", false);
    if (bAPI) {
      bStammdaten = ini->ReadBool("API", "StammDatenSync", false);
      if (h.initAPI)
        h.initAPI();
      else
        addlogsync("initAPI noch nicht verfügbar.");
      if (h.tmrWsAccountsTimer && h.wsAccountsInterval) {
        mainLoop.SetInterval(tmrWsAccounts, h.wsAccountsInterval());
        mainLoop.SetEnabled(tmrWsAccounts, true);
      }
      Log(6, "API ist aktiv");
      ExecSQL(
          "INSERT INTO optionen SET NAME='WEB_API_AKTIV', WERT='1' ON DUPLICATE KEY UPDATE "
          "WERT='1'");
    } else {
      bStammdaten = false;
      Log(6, "API ist nicht aktiv: /api, /jwt und der WebSocket-Kanal werden abgelehnt.");
      ExecSQL("UPDATE optionen SET Wert='0' WHERE NAME='WEB_API_AKTIV'");
    }

    // 9. The telegram link (connects in the background).
    tcpclient.SetHost(ini->ReadString("VEK-Server", "Host", "127.0.0.1"));
    tcpclient.SetPort(PortValue(ini->ReadInteger("VEK-Server", "Port", 2200), "VEK-Server"));
    tcpclient.SetKey(ReadTelegramKey(*ini));
    tcpclient.SetApiActive(bAPI);
    if (bAPI) {
      if (h.TranslateTelegram) tcpclient.SetTranslateTelegram(h.TranslateTelegram);
      if (h.SubscribeEMStatus) tcpclient.SetSubscribeEMStatus(h.SubscribeEMStatus);
      if (h.apiDebugLevel) tcpclient.SetApiDebugLevel(h.apiDebugLevel());
    }
    SetTelegramClient(&tcpclient);
    tcpclient.Activate();

    // 10. ReportMutex is a member and exists with the object.

    // 11. The HTTP server's port.
    http::HttpServerSettings settings;
    settings.port = PortValue(ini->ReadInteger("HTTP-Server", "Port", 443), "HTTP-Server");
    settings.serverName = "Server";
    // The server's own lines name request targets: without the URL token and
    // cut, as every outside text in the log.
    settings.log = [this](int level, const std::string& text) {
      Log(level, text::Utf8Left(dispatch::RemoveToken(text, sURLToken), kServerLogLineLength));
    };
    // Large bodies (uploads) only from a live session; checked from the
    // header, before the body is read.
    settings.bodyGate = [this](const http::BodyGateRequest& r) { return LargeBodyAllowed(r); };
    // At the stop, requests in flight (writes waiting on a slow database)
    // get this long to finish and answer before their connections close.
    settings.drainTimeout = kStopDrainTimeout;
    // The connections at once, HTTP and WebSocket, and the unsent bytes a
    // WebSocket client may leave waiting before it is dropped; each
    // connection needs a descriptor.
    const ServerLimits limits = ReadServerLimits(*ini);
    settings.maxConnections = limits.httpConnections;
    settings.maxWebSockets = limits.webSockets;
    settings.webSocketQueueLimit = limits.webSocketQueueBytes;
    RaiseOpenFiles(OpenFilesNeeded(limits));

    // 12. TLS: the front program, the server's own, or none.
    const bool sslProxy = ini->ReadBool("HTTP-Server", "SSL-Proxy", false);
    const bool ssl = ini->ReadBool("HTTP-Server", "SSL", false);
    if (sslProxy) {
      const fs::path program = dir / "ssl-proxy.exe";
      std::error_code ec;
      if (!fs::exists(program, ec)) {
        Log(3, "ssl-proxy.exe nicht gefunden.");
        started_ = false;
        return false;
      }
      const unsigned publicPort = settings.port;
      if (publicPort < 2)
        throw std::runtime_error("Ungültiger Port " + std::to_string(publicPort) +
                                 " für den SSL-Proxy");
      const std::string domain = ini->ReadString("HTTP-Server", "Domain", "");
      const std::string from = "0.0.0.0:" + std::to_string(publicPort);
      const std::string to = "127.0.0.1:" + std::to_string(publicPort - 1);
      {
        std::lock_guard lock(proxyMu_);
        sslproxyCommand_ = {program.string(),   "-from", "ssl-proxy", "-from", from, "-to", to,
                            "-domain=" + domain};
      }
      Log(5, "Starte SSL-Proxy: " + program.string() + "   -from ssl-proxy -from " + from +
                 " -to " + to + " -domain=" + domain);
      StartSslProxy();
      settings.port = static_cast<std::uint16_t>(publicPort - 1);
    } else if (ssl) {
      const std::string libPath = ini->ReadString("HTTP-Server", "SSL-LibPath", "");
      if (!libPath.empty()) Log(5, "Eigener SSL-Pfad wird genutzt: " + libPath);
      http::TlsFiles files;
      files.certificate = dir / "ssl.cer";
      files.privateKey = dir / "ssl.key";
      std::error_code ec;
      if (fs::exists(dir / "root.cer", ec)) {
        files.rootCertificate = dir / "root.cer";
        Log(6,
            "Root-Zertifikat hinterlegt, VEKweb erfordert für die Nutzung ein passendes "
            "Client-Zertifikat.");
        files.verifyDepth = static_cast<int>(ini->ReadInteger("HTTP-Server", "SSLVerifyDepth", 2));
      }
      settings.tls = std::make_shared<http::TlsContext>(files);
    } else {
      Log(4,
          "Achtung: SSL Verschlüsselung ist nicht aktiv. Es ist dringend empfohlen, diese zu "
          "aktivieren.");
    }

    // 13. Server options.
    options = LoadServerOptions();
    regex_pw = options.regex_pw;
    PublishServerOptions(options);

    // 14. Fresh keys for API tokens and file links.
    sSecretKey_JWT = SessionList::NewId();
    sSecretKey_Files = SessionList::NewId();

    // 15. The optional URL token.
    const std::string token = ini->ReadString("Token", "Token", "");
    if (!token.empty()) sURLToken = token;
    // The token is never written to the log, whoever writes a path.
    SetLogSecret(sURLToken);

    InstallPageServices();

    // 16. The HTTP/WebSocket server; plain static files and symbols are
    // answered on its I/O threads.
    auto quick = std::make_shared<QuickRoutes>(*this);
    settings.quickHandler = [quick](const http::QuickRequest& r, http::HttpResponse& response) {
      return quick->Answer(r, response);
    };
    auto server = std::make_shared<http::HttpServer>(
        std::move(settings), [this](http::HttpRequest& request, http::HttpResponse& response) {
          DispatchRequest(*this, request, response);
        });
    if (h.webSocketHooks) {
      http::WebSocketHooks hooks = h.webSocketHooks();
      if (!hooks.eventLoop) hooks.eventLoop = &mainLoop;
      server->SetWebSocketHooks(std::move(hooks));
    }
    {
      std::shared_ptr<http::HttpServer> before = server;  // released after the lock
      std::lock_guard lock(mu_);
      server_.swap(before);
    }
    server->Start();
    httpPort_ = server->port();
    Log(5, "HTTP-Server an Port " + std::to_string(server->port()) + " gestartet.");

    // 17. The own address.
    PublishOwnAddress(ssl);

    // 18.
    started_ = true;
    checkTimeFormat();
    Log(5, "VEKweb gestartet.");
  } catch (const std::exception& e) {
    started_ = false;
    Log(0, std::string("VEKweb konnte nicht gestartet werden! (") + e.what() + ")");
  } catch (...) {
    started_ = false;
    Log(0, "VEKweb konnte nicht gestartet werden! (Unbekannter Fehler)");
  }
  return started_;
}

// ---- Stop ----

bool Tvekwebservice::ServiceStop() {
  try {
    Log(5, "VEKweb wird heruntergefahren.");
    if (auto server = Server()) server->Stop();
    bool proxyEnded = false;
    {
      std::lock_guard lock(proxyMu_);
      if (!sslproxyCommand_.empty()) {
        Log(5, "SSL-Proxy beenden.");
        sslproxyCommand_.clear();
        sslproxy_.Terminate();
        proxyEnded = true;
      }
    }
    // The front program's end is reported on the main loop; let it log there.
    if (proxyEnded) mainLoop.PostAndWait([] {});
    if (const auto& stopAPI = Handlers().stopAPI) stopAPI();
    mainLoop.SetEnabled(sessiontimer, false);
    mainLoop.SetEnabled(tmrKeepAlive, false);
    mainLoop.SetEnabled(tmrWsAccounts, false);
    mainLoop.StopTimers();
    sessionRounds_.Wait();
    // The telegrams of writes already answered are sent before the link
    // closes, for as long as the requests in flight had.
    tcpclient.Deactivate(kStopDrainTimeout);
    if (TelegramClient() == &tcpclient) SetTelegramClient(nullptr);
    stopped_ = true;
    Log(5, "VEKweb beendet.");
  } catch (const std::exception& e) {
    Log(3, std::string("VEKweb kann nicht gestoppt werden! (") + e.what() + ")");
  }
  // The log is closed last.
  if (LogFileSys) {
    if (ServiceLog() == LogFileSys.get()) SetServiceLog(nullptr);
    try {
      LogFileSys->Close();
    } catch (...) {
    }
  }
  return stopped_;
}

}  // namespace vek
