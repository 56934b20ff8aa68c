#include "service/wsevents.h"

#include <exception>

#include "api/apirouter.h"
#include "api/jwt.h"
#include "api/wssenders.h"
#include "core/logfile.h"
#include "platform/mainloop.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace {

constexpr const char* kApiOff = "API ist nicht aktiv";
constexpr const char* kAuthFailed = "Authentication failed";
constexpr std::size_t kUrlPrefixLength = 8;  // "/?token="

}  // namespace

WebSocketEvents::WebSocketEvents(WsEventContext context) : ctx_(std::move(context)) {}

bool WebSocketEvents::Debug() const {
  try {
    return ctx_.debugLevel && ctx_.debugLevel() == 1;
  } catch (...) {
    return false;
  }
}

bool WebSocketEvents::Refuse(std::string& reason, const char* text) {
  reason = text;
  return false;
}

bool WebSocketEvents::Authenticate(const http::HttpRequest& request, const std::string& guid,
                                   std::string& reason) {
  if (request.hasHeader("Authorization")) {
    const auto [type, data] = request.authorization();
    return WebSocketHTTPServerUnknownAuthentication(guid, type, data, reason);
  }
  return WebSocketHTTPServerAuthentication(guid, request.target(), reason);
}

bool WebSocketEvents::WebSocketHTTPServerUnknownAuthentication(const std::string& guid,
                                                               const std::string& authType,
                                                               const std::string& authData,
                                                               std::string& reason) {
  try {
    if (Debug()) addlogsync("[DEBUG] [Websocket] Neue Websocket Anfrage | UnknownAuthentication: ");
    if (!ctx_.apiActive || !ctx_.apiActive()) {
      addlogsync("[DEBUG] [Websocket] API ist nicht aktiviert");
      return Refuse(reason, kApiOff);
    }
    if (authType == "Bearer" && VerifyJWT(authData) && GetJWTAPI(authData) && ctx_.registry) {
      auto entry = std::make_unique<TwsConnection>(GetJWTSub(authData), GetJWTOrt(authData), guid);
      if (ctx_.registry->Add(std::move(entry))) return true;
    }
    return Refuse(reason, kAuthFailed);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Authentifizierung beim Websocket: ") + e.what());
    return Refuse(reason, kAuthFailed);
  }
}

bool WebSocketEvents::WebSocketHTTPServerAuthentication(const std::string& guid,
                                                        const std::string& url,
                                                        std::string& reason) {
  try {
    addlogsync("[DEBUG] [Websocket] Neue Websocket Anfrage | Authentication");
    if (!ctx_.apiActive || !ctx_.apiActive()) {
      addlogsync("[DEBUG] [Websocket] API ist nicht aktiviert");
      return Refuse(reason, kApiOff);
    }
    const std::string token = url.size() > kUrlPrefixLength ? url.substr(kUrlPrefixLength) : "";
    if (!token.empty() && VerifyJWT(token) && GetJWTAPI(token)) {
      if (auto server = ctx_.server ? ctx_.server() : nullptr) {
        const std::string ort = GetJWTOrt(token);
        if (!ort.empty()) server->Subscribe(guid, ort);
      }
      return true;
    }
    addlogsync("[DEBUG] [Websocket] Websocketanfrage konnte nicht authentifiziert werden");
    return Refuse(reason, kAuthFailed);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Authentifizierung beim Websocket: ") + e.what());
    return Refuse(reason, kAuthFailed);
  }
}

void WebSocketEvents::WebSocketHTTPServerConnect(const std::string& guid) {
  try {
    if (!ctx_.registry) return;
    const auto entry = ctx_.registry->Find(guid);
    if (!entry) return;
    const std::string event = BuildWSEvent("WELCOME", "ROLLE", entry->Benutzerrolle, "API_MASTER", "");
    if (auto server = ctx_.server ? ctx_.server() : nullptr) server->Send(guid, event);
    if (Debug()) addlogsync("WS-SEND: " + event + " -> " + entry->Benutzerrolle);
  } catch (const std::exception& e) {
    addlogsync(std::string("Exception bei Verbindung (") + guid + "): " + e.what());
  }
}

void WebSocketEvents::WebSocketHTTPServerMessage(const std::string& guid, const std::string& text) {
  try {
    if (Debug()) addlogsync("WS-RX: " + text);
    if (ctx_.processMessage) ctx_.processMessage(guid, text);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Empfang von WS-Daten: ") + e.what());
  }
}

void WebSocketEvents::WebSocketHTTPServerDisconnect(const std::string& guid, int /*closeCode*/) {
  if (ctx_.registry) ctx_.registry->Remove(guid);
  if (Debug()) addlogsync("Verbindung (" + guid + ") wurde getrennt!");
}

void WebSocketEvents::WebSocketHTTPServerError(const std::string& guid, const std::string& error) {
  if (ctx_.registry) ctx_.registry->Remove(guid);
  if (Debug()) addlogsync("Error bei Verbindung (" + guid + "): " + error);
}

void WebSocketEvents::WebSocketHTTPServerException(const std::string& guid,
                                                   const std::string& message) {
  if (ctx_.registry) ctx_.registry->Remove(guid);
  if (Debug()) addlogsync("Exception bei Verbindung (" + guid + "): " + message);
}

void WebSocketEvents::tmrKeepAliveTimer() {
  try {
    if (ctx_.broadcast) {
      ctx_.broadcast("2");
    } else if (auto server = ctx_.server ? ctx_.server() : nullptr) {
      server->Broadcast("2");
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Broadcast von Daten: ") + e.what());
  }
}

http::WebSocketHooks WebSocketEvents::Hooks(MainLoop* eventLoop) {
  http::WebSocketHooks h;
  // With the interface off the channel answers as /api does: 503.
  h.unavailable = [this]() -> std::string {
    if (ctx_.apiActive && ctx_.apiActive()) return {};
    addlogsync("[DEBUG] [Websocket] API ist nicht aktiviert");
    return std::string(kInterfaceOff);
  };
  h.authenticate = [this](const http::HttpRequest& r, const std::string& g, std::string& reason) {
    return Authenticate(r, g, reason);
  };
  h.onConnect = [this](const std::string& g) { WebSocketHTTPServerConnect(g); };
  h.onMessage = [this](const std::string& g, const std::string& t) {
    WebSocketHTTPServerMessage(g, t);
  };
  h.onDisconnect = [this](const std::string& g, int code) { WebSocketHTTPServerDisconnect(g, code); };
  h.onError = [this](const std::string& g, const std::string& e) { WebSocketHTTPServerError(g, e); };
  h.eventLoop = eventLoop;
  return h;
}

void RegisterWebSocketEvents() {
  SetJWTKeySource([] {
    Tvekwebservice* svc = vekwebservice();
    return svc ? svc->sSecretKey_JWT : std::string();
  });
  WsEventContext ctx;
  ctx.apiActive = [] {
    Tvekwebservice* svc = vekwebservice();
    return svc && svc->bAPI;
  };
  ctx.debugLevel = [] {
    const auto& level = Handlers().apiDebugLevel;
    return level ? level() : 0;
  };
  ctx.server = []() -> std::shared_ptr<http::HttpServer> {
    Tvekwebservice* svc = vekwebservice();
    return svc ? svc->Server() : nullptr;
  };
  ctx.registry = &wsRegistry();
  ctx.broadcast = [](const std::string& text) { BroadcastWS(text); };
  ctx.processMessage = [](const std::string& guid, const std::string& text) {
    const auto& process = Handlers().ProcessWSMessage;
    if (process) process(guid, text);
  };
  static WebSocketEvents events(std::move(ctx));
  ServiceHandlers& h = Handlers();
  h.webSocketHooks = [] { return events.Hooks(nullptr); };
  h.tmrKeepAliveTimer = [] { events.tmrKeepAliveTimer(); };
}

}  // namespace vek
