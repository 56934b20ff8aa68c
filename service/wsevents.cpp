/*
 * Admits WebSocket connections by their token, passes their messages through limits to the
 * interface and clears up after them. A handshake ends in the registry, as an entry (Bearer
 * header) or a listener (token in the URL). A message then passes its user's rate, the length
 * limit and the inbox, from which WorkOff hands one at a time to processMessage. Service, settings
 * and server are reached through the functions of ctx_, which RegisterWebSocketEvents ties to the
 * service object.
 */
#include "service/wsevents.h"

#include <chrono>
#include <exception>
#include <optional>

#include "api/apikonfig.h"
#include "api/apirouter.h"
#include "api/jwt.h"
#include "api/wssenders.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "platform/clock.h"
#include "platform/mainloop.h"
#include "platform/text.h"
#include "service/dispatcher.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace {

constexpr const char* kApiOff = "API ist nicht aktiv";
constexpr const char* kAuthFailed = "Authentication failed";
constexpr const char* kTooMany = "Zu viele Verbindungen des Benutzers";
constexpr const char* kInboxFull = "Zu viele Nachrichten warten auf ihre Verarbeitung";
constexpr std::size_t kUrlPrefixLength = 8;  // "/?token="

// The target without the URL token, as the dispatcher reads a path: the
// token must stand in the path (not in the query, which holds the access
// token); none when it does not.
std::optional<std::string> WithoutUrlToken(const std::string& target, const std::string& token) {
  if (token.empty()) return target;
  const std::size_t query = target.find('?');
  const std::string path = target.substr(0, query);
  // Looked for in the path alone: with the URL token "k1", the target "/?token=k1" has the path
  // "/" and is turned away, although "k1" stands in its query.
  if (path.find(token) == std::string::npos) return std::nullopt;
  return dispatch::InterfacePath(dispatch::RemoveToken(path, token)) +
         (query == std::string::npos ? std::string() : target.substr(query));
}

}  // namespace

WebSocketEvents::WebSocketEvents(WsEventContext context) : ctx_(std::move(context)) {}

// A level source that throws counts as detail off: the handlers for a connection's end call this
// outside any try block, so the exception would otherwise leave them.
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

// The presence of the header alone chooses the path: a request whose Authorization header fails is
// refused, even if its URL holds a valid token.
bool WebSocketEvents::Authenticate(const http::HttpRequest& request, const std::string& guid,
                                   http::WebSocketRefusal& refusal) {
  // The URL token first, as for every request (refused without a line).
  const auto target =
      WithoutUrlToken(request.target(), ctx_.urlToken ? ctx_.urlToken() : std::string());
  if (!target) return Refuse(refusal.reason, kAuthFailed);
  bool admitted = false;
  if (request.hasHeader("Authorization")) {
    const auto [type, data] = request.authorization();
    admitted = WebSocketHTTPServerUnknownAuthentication(guid, type, data, refusal.reason);
  } else {
    admitted = WebSocketHTTPServerAuthentication(guid, *target, refusal.reason);
  }
  // Both paths hand back only a bool and a reason, so the reason's text marks a user over the
  // limit. Other refusals keep the status that came in.
  if (!admitted && refusal.reason == kTooMany) refusal.status = 503;
  return admitted;
}

bool WebSocketEvents::TooMany(const std::string& user, std::size_t limit, std::string& reason) {
  addlogsync("[Websocket] Verbindung von Benutzer " + LogExcerpt(user) + " abgelehnt: mehr als " +
             std::to_string(limit) + " Verbindungen");
  return Refuse(reason, kTooMany);
}

// The order of the conditions matters: VerifyJWT comes before the claims are read, so user and
// role are taken from a verified token only. The scheme is compared exactly; "bearer" is refused.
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
      // Copied before the entry is moved into the registry, because TooMany still needs the name
      // afterwards.
      const std::string user = entry->Benutzername;
      const std::size_t limit = ctx_.connectionsPerUser ? ctx_.connectionsPerUser() : 0;
      switch (ctx_.registry->AddLimited(std::move(entry), limit)) {
        case WsRegistry::Admission::kAdded:
          return true;
        case WsRegistry::Admission::kUserFull:
          return TooMany(user, limit, reason);
        case WsRegistry::Admission::kDuplicate:
          break;
      }
    }
    return Refuse(reason, kAuthFailed);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Authentifizierung beim Websocket: ") + e.what());
    return Refuse(reason, kAuthFailed);
  }
}

// The token's expiry goes into the registry with the listener, so that the account check can later
// find connections whose token has run out.
bool WebSocketEvents::WebSocketHTTPServerAuthentication(const std::string& guid,
                                                        const std::string& url,
                                                        std::string& reason) {
  try {
    addlogsync("[DEBUG] [Websocket] Neue Websocket Anfrage | Authentication");
    if (!ctx_.apiActive || !ctx_.apiActive()) {
      addlogsync("[DEBUG] [Websocket] API ist nicht aktiviert");
      return Refuse(reason, kApiOff);
    }
    // Cut by length: "/?token=abc" has 11 characters and leaves "abc"; a target of 8 characters or
    // fewer leaves no token and is refused below.
    const std::string token = url.size() > kUrlPrefixLength ? url.substr(kUrlPrefixLength) : "";
    if (!token.empty() && VerifyJWT(token) && GetJWTAPI(token) && ctx_.registry) {
      // Counted and checked as its token's user, though it gets no entry.
      const std::string user = GetJWTSub(token);
      const std::string ort = GetJWTOrt(token);
      const std::size_t limit = ctx_.connectionsPerUser ? ctx_.connectionsPerUser() : 0;
      switch (ctx_.registry->AddListener(TwsConnection(user, ort, guid), GetJWTExp(token), limit)) {
        case WsRegistry::Admission::kAdded:
          break;
        case WsRegistry::Admission::kUserFull:
          return TooMany(user, limit, reason);
        case WsRegistry::Admission::kDuplicate:
          return Refuse(reason, kAuthFailed);
      }
      // Subscribed only once the registry has admitted it, so a refused connection gets no
      // channel. Without a server or with an empty Ort it is admitted all the same.
      if (auto server = ctx_.server ? ctx_.server() : nullptr) {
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

// Only a connection with a registry entry is welcomed; for a URL listener Find gives nothing and
// the method returns.
void WebSocketEvents::WebSocketHTTPServerConnect(const std::string& guid) {
  try {
    if (!ctx_.registry) return;
    const auto entry = ctx_.registry->Find(guid);
    if (!entry) return;
    const std::string event = BuildWSEvent("WELCOME", "ROLLE", entry->Benutzerrolle, "API_MASTER", "");
    if (auto server = ctx_.server ? ctx_.server() : nullptr) server->Send(guid, event);
    if (Debug()) addlogsync("WS-SEND: " + LogExcerpt(event) + " -> " + LogExcerpt(entry->Benutzerrolle));
  } catch (const std::exception& e) {
    addlogsync(std::string("Exception bei Verbindung (") + guid + "): " + e.what());
  }
}

// The rate comes before the length, so a message that is too long has already counted against its
// user's rate. It takes no room in the inbox and leaves the connection open.
void WebSocketEvents::WebSocketHTTPServerMessage(const std::string& guid, const std::string& text) {
  try {
    const std::optional<std::string> named = ctx_.registry ? ctx_.registry->UserOf(guid) : std::nullopt;
    // A connection the registry cannot name is counted under its own guid, so it gets a rate and a
    // byte sum to itself.
    const std::string user = named ? *named : guid;
    if (!WithinRate(guid, user)) return;
    const std::size_t limit = ctx_.messageLimit ? ctx_.messageLimit() : 0;
    // The limit itself still passes: with 1000, a text of 1000 bytes is queued and one of 1001 is
    // dropped.
    if (limit > 0 && text.size() > limit) {
      addlogsync("[ERROR] [Websocket] Nachricht der Verbindung (" + guid + ") abgelehnt: " +
                 std::to_string(text.size()) + " Bytes, erlaubt sind höchstens " +
                 std::to_string(limit) + " Bytes");
      return;
    }
    Queue(guid, user, text);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Empfang von WS-Daten: ") + e.what());
  }
}

// The lower-cased name is the key, as in Queue, so "Anna" and "ANNA" draw on one rate, whichever
// connection the message came from.
bool WebSocketEvents::WithinRate(const std::string& guid, const std::string& user) {
  const WsRate::Limit limit = ctx_.rateLimit ? ctx_.rateLimit() : WsRate::Limit{};
  const WsRate::Taken t = rate_.Take(text::AsciiLower(user), limit, clock::Now());
  if (t.taken) return true;
  // Take says when a line is due; that line carries the number refused since the last one, so the
  // refusals in between are not lost from the log.
  if (t.log)
    addlogsync("[ERROR] [Websocket] Nachricht der Verbindung (" + guid + ") von Benutzer " + LogExcerpt(user) +
               " abgelehnt: mehr als " + std::to_string(static_cast<long long>(limit.perSecond)) +
               " Nachrichten je Sekunde (" + std::to_string(t.refused) + " abgelehnt seit der letzten Meldung)");
  return false;
}

void WebSocketEvents::Queue(const std::string& guid, const std::string& user, const std::string& text) {
  const WsInbox::Budget budget = ctx_.inboxBudget ? ctx_.inboxBudget() : WsInbox::Budget{};
  std::string why;
  switch (inbox_.Push(guid, text::AsciiLower(user), text, budget)) {
    case WsInbox::Pushed::kQueued:
    case WsInbox::Pushed::kClosed:  // closed already; the sender has been told
      return;
    // The inbox was idle, so this call starts the chain of rounds. With post, each round queues
    // the next itself; without it the loop runs here, on the caller's thread, until nothing waits.
    // On kQueued a chain is already running and must not get a second beside it.
    case WsInbox::Pushed::kStart:
      if (ctx_.post)
        ctx_.post([this] { WorkOff(); });
      else
        while (WorkOff()) {
        }
      return;
    // Push only reports a full queue, whereas for the two byte limits it shuts the connection
    // itself. Refuse does that here, so later messages come back as kClosed.
    case WsInbox::Pushed::kFull:
      inbox_.Refuse(guid);
      why = "mehr als " + std::to_string(WsInbox::kPerConnection) + " Nachrichten der Verbindung";
      break;
    case WsInbox::Pushed::kOverConnection:
      why = "mehr als " + std::to_string(budget.perConnection) + " Bytes der Verbindung";
      break;
    case WsInbox::Pushed::kOverUser:
      why = "mehr als " + std::to_string(budget.perUser) + " Bytes des Benutzers";
      break;
  }
  // What it sent before still comes; the sender learns by the close that
  // this message and any after it were not taken.
  if (auto server = ctx_.server ? ctx_.server() : nullptr) server->Close(guid, kAccountCloseCode, kInboxFull);
  addlogsync("[ERROR] [Websocket] Verbindung (" + guid + ") von Benutzer " + LogExcerpt(user) + " geschlossen: " +
             why + " warten auf ihre Verarbeitung");
}

bool WebSocketEvents::WorkOff() {
  const std::optional<WsInbox::Message> m = inbox_.Next();
  // The round after the last message ends here; Next has then marked the inbox idle, so the next
  // Push starts a new chain.
  if (!m) return false;
  try {
    if (Debug()) addlogsync("WS-RX: " + LogExcerpt(m->text));
    if (ctx_.processMessage) ctx_.processMessage(m->guid, m->text);
  } catch (const std::exception& e) {
    // Caught here so that a failing message does not break the chain: the removal and the next
    // round below still follow.
    addlogsync(std::string("Fehler bei Empfang von WS-Daten: ") + e.what());
  }
  // The connection ended while messages waited. Its entry was kept so that they could still be
  // processed under it, and goes with the last of them.
  if (m->last && ctx_.registry) ctx_.registry->Remove(m->guid);
  // The next message, of the next connection, after what else is queued.
  if (ctx_.post) ctx_.post([this] { WorkOff(); });
  return true;
}

// End gives true while messages wait, which leaves the removal to WorkOff; only when nothing waits
// is the entry removed here.
void WebSocketEvents::Ended(const std::string& guid) {
  if (!inbox_.End(guid) && ctx_.registry) ctx_.registry->Remove(guid);
}

void WebSocketEvents::WebSocketHTTPServerDisconnect(const std::string& guid, int /*closeCode*/) {
  Ended(guid);
  if (Debug()) addlogsync("Verbindung (" + guid + ") wurde getrennt!");
}

void WebSocketEvents::WebSocketHTTPServerError(const std::string& guid, const std::string& error) {
  Ended(guid);
  if (Debug()) addlogsync("Error bei Verbindung (" + guid + "): " + LogExcerpt(error));
}

void WebSocketEvents::WebSocketHTTPServerException(const std::string& guid,
                                                   const std::string& message) {
  Ended(guid);
  if (Debug()) addlogsync("Exception bei Verbindung (" + guid + "): " + LogExcerpt(message));
}

void WebSocketEvents::tmrAccountsTimer() {
  try {
    if (!ctx_.registry || !ctx_.staleConnections) return;
    const std::vector<WsRegistry::Account> open = ctx_.registry->Accounts();
    if (open.empty()) return;
    auto server = ctx_.server ? ctx_.server() : nullptr;
    // Whole seconds since the epoch, the unit of a JWT's exp claim.
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(clock::Now().time_since_epoch()).count();
    for (const StaleConnection& s : ctx_.staleConnections(open, now)) {
      // Nothing more reaches it or comes from it: no entry, no waiting messages.
      inbox_.Drop(s.guid);
      ctx_.registry->Remove(s.guid);
      if (server) server->Close(s.guid, kAccountCloseCode, s.reason);
      addlogsync("[Websocket] Verbindung (" + s.guid + ") von Benutzer " + LogExcerpt(s.user) +
                 " geschlossen: " + s.reason);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Prüfung der Websocket-Benutzer: ") + e.what());
  }
}

// A set broadcast function replaces the server's own broadcast, so only one of the two runs and no
// connection gets the text twice.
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

// The hooks capture this, so the object must outlive the server that holds them. Clear also resets
// the busy mark; left over from an earlier run, it would keep Push from starting a new chain.
http::WebSocketHooks WebSocketEvents::Hooks(MainLoop* eventLoop) {
  inbox_.Clear();
  http::WebSocketHooks h;
  // With the interface off the channel answers as /api does: 503.
  h.unavailable = [this]() -> std::string {
    // An empty string stands for available; a text is the reason given to the client.
    if (ctx_.apiActive && ctx_.apiActive()) return {};
    addlogsync("[DEBUG] [Websocket] API ist nicht aktiviert");
    return std::string(kInterfaceOff);
  };
  h.authenticate = [this](const http::HttpRequest& r, const std::string& g,
                          http::WebSocketRefusal& refusal) { return Authenticate(r, g, refusal); };
  h.onConnect = [this](const std::string& g) { WebSocketHTTPServerConnect(g); };
  h.onMessage = [this](const std::string& g, const std::string& t) {
    WebSocketHTTPServerMessage(g, t);
  };
  h.onDisconnect = [this](const std::string& g, int code) { WebSocketHTTPServerDisconnect(g, code); };
  h.onError = [this](const std::string& g, const std::string& e) { WebSocketHTTPServerError(g, e); };
  h.eventLoop = eventLoop;
  return h;
}

// The functions look up the service object and the settings at each call and check for a missing
// service, so they can be set before the service starts and see values it fills later.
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
  ctx.urlToken = [] {
    Tvekwebservice* svc = vekwebservice();
    return svc ? svc->sURLToken : std::string();
  };
  ctx.connectionsPerUser = [] {
    return static_cast<std::size_t>(CurrentAPIKonfig().WsVerbindungenJeBenutzer);
  };
  ctx.messageLimit = [] { return static_cast<std::size_t>(CurrentAPIKonfig().WsNachrichtMaxBytes); };
  // The rounds of WorkOff thus run on the service's main loop, one after another, and not on the
  // thread that received the message.
  ctx.post = [](std::function<void()> fn) {
    if (Tvekwebservice* svc = vekwebservice()) svc->mainLoop.Post(std::move(fn));
  };
  ctx.staleConnections = [](const std::vector<WsRegistry::Account>& open, long long now) {
    return StaleConnections(open, now);
  };
  ctx.inboxBudget = [] {
    const APIKonfig& k = CurrentAPIKonfig();
    return WsInbox::Budget{static_cast<std::size_t>(k.WsPufferJeVerbindung),
                           static_cast<std::size_t>(k.WsPufferJeBenutzer)};
  };
  ctx.rateLimit = [] {
    const APIKonfig& k = CurrentAPIKonfig();
    return WsRate::Limit{static_cast<double>(k.WsNachrichtenJeSekunde), static_cast<double>(k.WsNachrichtenStoss)};
  };
  ctx.processMessage = [](const std::string& guid, const std::string& text) {
    const auto& process = Handlers().ProcessWSMessage;
    if (process) process(guid, text);
  };
  // Static because the lambdas below, and the hooks they hand out, use the object long after this
  // function returns. It is built on the first call only; a second call would keep the first
  // context.
  static WebSocketEvents events(std::move(ctx));
  ServiceHandlers& h = Handlers();
  h.webSocketHooks = [] { return events.Hooks(nullptr); };
  h.tmrKeepAliveTimer = [] { events.tmrKeepAliveTimer(); };
  h.tmrWsAccountsTimer = [] { events.tmrAccountsTimer(); };
  h.wsAccountsInterval = [] {
    return std::chrono::milliseconds(CurrentAPIKonfig().WsBenutzerPruefungSekunden * 1000);
  };
}

}  // namespace vek
