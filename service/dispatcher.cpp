#include "service/dispatcher.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "api/apirouter.h"
#include "core/db_pool.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/webcontext.h"
#include "documents/tz_delivery.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/textremove.h"
#include "service/crosssite.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace fs = std::filesystem;

namespace dispatch {

const std::string_view kTokenRefusal =
    "<html><head><title>Fehler</title><style>h1 {  left: 0; font-family: Segoe UI, Tahoma, Arial; "
    "font-weight: 600;font-size: 36pt; line-height: 200px;  margin-top: -100px;  position: "
    "absolute;  text-align: center;  top: 50%; width: 100%; }</style></head><body><h1>Fehler "
    "<span style=\"font-weight: 300\">| Kein Zutritt!</span></h1></body></html>";

std::string Extension(std::string_view path) {
  const std::size_t at = path.find_last_of("./\\:");
  if (at == std::string_view::npos || path[at] != '.') return {};
  return text::AsciiLower(path.substr(at));
}

std::optional<std::string> StaticContentType(std::string_view extension) {
  static const std::array<std::pair<std::string_view, std::string_view>, 11> kTable{{
      {".ico", "image/x-icon"},
      {".jpg", "image/jpg"},
      {".png", "image/PNG"},
      {".css", "text/css"},
      {".ttf", "application/font-woff"},
      {".eot", "application/font-woff"},
      {".woff", "application/font-woff"},
      {".svg", "image/svg+xml"},
      {".mp3", "audio/mpeg"},
      {".js", "text/javascript"},
      {".txt", "text/plain"},
  }};
  for (const auto& [ext, type] : kTable)
    if (ext == extension) return std::string(type);
  return std::nullopt;
}

std::string RemoveToken(std::string_view path, std::string_view token) {
  return text::RemoveNoCase(path, token);
}

std::string PathForLog(std::string_view path) {
  Tvekwebservice* service = vekwebservice();
  return LogExcerpt(service ? RemoveToken(path, service->sURLToken) : std::string(path));
}

std::string InterfacePath(std::string_view workingPath) {
  // A token removed from "/<token>/api" leaves "//api".
  if (workingPath.size() >= 2 && workingPath[0] == '/' && workingPath[1] == '/')
    workingPath.remove_prefix(1);
  return std::string(workingPath);
}

bool HasControlCharacter(std::string_view path) {
  for (unsigned char c : path)
    if (c <= 0x09) return true;
  return false;
}

namespace {

// A working path that names one entry straight in the folder ("/name"):
// the folder joined with it is the path the case-blind lookup tries first.
bool OneEntry(const fs::path& htmlFolder, std::string_view workingPath) {
  if (workingPath.size() < 2 || workingPath.front() != '/') return false;
  const std::string_view name = workingPath.substr(1);
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos)
    return false;
  const std::string& folder = htmlFolder.native();
  return !folder.empty() && folder.back() != '/';
}

}  // namespace

std::optional<fs::path> FindHtmlFile(const fs::path& htmlFolder, std::string_view workingPath) {
  std::error_code ec;
  if (OneEntry(htmlFolder, workingPath)) {
    // The lookup below tries the exact name first; its answer tells what a
    // look at the file itself would tell, so the name is looked at once.
    bool throughLink = false;
    std::optional<paths::FileStamp> stamp;
    auto found = paths::ResolveNoCase(htmlFolder, workingPath, throughLink, stamp);
    if (!found && !throughLink) return std::nullopt;
    if (found && !throughLink) {
      if (stamp ? !stamp->regular : !fs::is_regular_file(*found, ec)) return std::nullopt;
      fs::path canonical = fs::canonical(*found, ec);
      if (ec) return std::nullopt;
      return canonical;
    }
    // A link: the exact name decides as below, even when it leads outside.
  }
  std::string name = htmlFolder.string();
  if (workingPath.empty() || workingPath.front() != '/') name += '/';
  name += workingPath;
  fs::path file(name);
  if (!fs::is_regular_file(file, ec)) {
    // Files copied from Windows mix case; look them up without case, inside
    // the folder only.
    auto found = paths::ResolveNoCase(htmlFolder, workingPath);
    if (!found || !fs::is_regular_file(*found, ec)) return std::nullopt;
    file = *found;
  }
  fs::path canonical = fs::canonical(file, ec);
  if (ec) return std::nullopt;
  return canonical;
}

std::string NotFoundText(std::string_view workingPath) {
  return "<h1>HTTP 404 Error</h1><br>Seite \"" + HtmlEscape(workingPath, false) +
         "\" nicht gefunden.";
}

}  // namespace dispatch

namespace {

using http::HttpRequest;

constexpr std::string_view kSessionCookie = "VEKweb Session";

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
bool ContainsNoCase(std::string_view text, std::string_view part) {
  return text::FindNoCase(text, part) != std::string::npos;
}

}  // namespace

namespace dispatch {

void SetAnswerHeaders(http::HttpResponse& response, AnswerKind kind) {
  response.SetServerName("Server");
  response.SetHeader("Cache-Control",
                     kind == AnswerKind::kStaticFile ? "public, max-age=99600;" : "no-store");
}

bool IsSymbolPath(std::string_view wp) {
  // The routes before the symbols in SessionRoute.
  if (ContainsNoCase(wp, "data.json") || Contains(wp, "keepalive") ||
      ContainsNoCase(wp, "getdbconnections"))
    return false;
  return ContainsNoCase(text::Utf8Left(wp, 7), "vektz_");
}

std::optional<std::string> SymbolWorkingPath(Tvekwebservice& service, const HttpRequest& request) {
  if (request.method() != "GET" && request.method() != "HEAD") return std::nullopt;
  const std::string& path = request.path();
  if (HasControlCharacter(path)) return std::nullopt;
  if (DbConnectionsInUse() >= kPoolGuard) return std::nullopt;
  std::string wp = path;
  if (!service.sURLToken.empty()) {
    if (!Contains(wp, service.sURLToken)) return std::nullopt;
    wp = RemoveToken(wp, service.sURLToken);
  }
  const std::string road = InterfacePath(wp);
  if (road.rfind("/jwt", 0) == 0 || road.rfind("/api", 0) == 0) return std::nullopt;
  // Cheap tests first; the file and session look-ups last.
  if (Contains(wp, "service.html") || !IsSymbolPath(wp)) return std::nullopt;
  if (!GetParam("export", request).empty()) return std::nullopt;
  if (!request.hasCookie(kSessionCookie)) return std::nullopt;
  if (FindHtmlFile(paths::ProgramFolder() / "html", wp)) return std::nullopt;
  auto sessions = service.Sessions();
  if (!sessions || !sessions->Find(request.cookie(kSessionCookie), request.peerIp()))
    return std::nullopt;
  return wp;
}

}  // namespace dispatch

namespace {

using http::HttpResponse;

void EmptyAnswer(HttpResponse& response, int status = 200) {
  response.SetStatus(status);
  response.SetText({});
}

// Logged-in requests for service.html: the parameters decide (the request's
// own pairs, never a text inside a value). False when none of them is given.
bool ServiceHtmlRoute(HttpRequest& request, HttpResponse& response, WebSession* session) {
  const ServiceHandlers& h = Handlers();
  auto param = [&](std::string_view name) { return GetRouteParam(name, request); };

  if (!param("showsite").empty() || !param("ajax").empty()) {
    CallOr501(h.Showsite, "Showsite", response, request, response, session);
    return true;
  }
  const std::string action = param("action");
  if (action == "anmelden" || action == "auth") {
    if (!param("showmyeinsatz").empty()) {
      CallOr501(h.Showmyeinsatz, "Showmyeinsatz", response, request, response, session);
    } else {
      response.Redirect("service.html?showsite=start");
      CallOr501(h.Showsiteintern, "Showsiteintern", response, request, response, session,
                std::string("start"), std::string());
    }
    return true;
  }
  if (!action.empty()) {
    CallOr501(h.doaction, "doaction", response, request, response, session);
    return true;
  }
  if (!param("showlagesite").empty() || !param("ajaxlage").empty()) {
    CallOr501(h.Showlagesite, "Showlagesite", response, request, response, session);
    return true;
  }
  if (!param("wiki").empty()) {
    CallOr501(h.ShowWiki, "ShowWiki", response, request, response, session);
    return true;
  }
  if (!param("wikiedit").empty()) {
    CallOr501(h.EditWiki, "EditWiki", response, request, response, session);
    return true;
  }
  const std::string admin = param("sessionadmin");
  if (!admin.empty()) {
    // The level compares as text: "5" and "40" pass, "4" and "10" do not.
    if (session->Value("stufe") > "4") {
      if (admin == "all") {
        CallOr501(h.ShowSessions, "ShowSessions", response, request, response, session);
        return true;
      }
      if (admin == "delete") {
        CallOr501(h.DeleteSession, "DeleteSession", response, request, response, session);
        return true;
      }
    }
    EmptyAnswer(response);
    return true;
  }
  return false;
}

// Logged-in requests by the working path.
void SessionRoute(HttpRequest& request, HttpResponse& response, WebSession* session,
                  const std::string& wp) {
  const ServiceHandlers& h = Handlers();
  if (ContainsNoCase(wp, "data.json")) {
    CallOr501(h.DoJSONExport, "DoJSONExport", response, request, response, session);
  } else if (Contains(wp, "keepalive")) {
    response.SetText("OK");
  } else if (ContainsNoCase(wp, "getdbconnections")) {
    response.SetText(std::to_string(DbConnectionsInUse()) + " Connections");
  } else if (dispatch::IsSymbolPath(wp)) {  // the symbols' quick road tests the same
    SendTZ(wp, response);
  } else if (Contains(wp, "report.pdf")) {
    response.SetContentType("application/pdf");
    CallOr501(h.Makereport, "Makereport", response, request, response, session);
  } else if (ContainsNoCase(wp, "einsatzfoto.jpg")) {
    CallOr501(h.EinsatzFoto, "EinsatzFoto", response, request, response, session);
  } else if (wp == "/") {
    CallOr501(h.Showsiteintern, "Showsiteintern", response, request, response, session,
              std::string("start"), std::string());
  } else if (Contains(wp, "openfile")) {
    CallOr501(h.showfile, "showfile", response, request, response, session);
  } else if (Contains(wp, "einsatzexport")) {
    CallOr501(h.EinsatzExport, "EinsatzExport", response, request, response, session);
  } else if (Contains(wp, "wikifile")) {
    CallOr501(h.showwikifile, "showwikifile", response, request, response, session);
  } else if (Contains(wp, "wikidlg.html")) {
    CallOr501(h.ShowWikiDialog, "ShowWikiDialog", response, request, response, session);
  } else if (Contains(wp, "requestcount")) {
    EmptyAnswer(response);
  } else {
    response.SetStatus(404);
    response.SetText(dispatch::NotFoundText(wp));
  }
}

// Requests without a session.
void AnonymousRoute(HttpRequest& request, HttpResponse& response, const std::string& wp) {
  const ServiceHandlers& h = Handlers();
  const std::string action = GetRouteParam("action", request);
  if (action == "anmelden" && Contains(wp, "service.html")) {
    CallOr501(h.Login, "Login", response, request, response);
  } else if (action == "auth" && Contains(wp, "service.html")) {
    CallOr501(h.ExternalJWTLogin, "ExternalJWTLogin", response, request, response);
  } else if (!GetRouteParam("ajax", request).empty()) {
    response.SetText("Session abgelaufen.");
  } else if (!GetRouteParam("ajaxlage", request).empty()) {
    response.SetText("Timeout");
  } else {
    PageRequest page;
    page.programFolder = paths::ProgramFolder();
    page.params = request.params();
    response.SetText(BuildPage("html\\anmelden.htm", "", nullptr, page));
    response.SetHeader("X-Frame-Options", "deny");
  }
}

void Route(Tvekwebservice& service, HttpRequest& request, HttpResponse& response) {
  response.SetServerName("Server");
  const std::string& path = request.path();
  if (dispatch::HasControlCharacter(path)) return EmptyAnswer(response, 400);
  const std::string extension = dispatch::Extension(path);

  if (DbConnectionsInUse() >= dispatch::kPoolGuard) {
    addlogsync("Die gepoolten Datenbankverbindungen haben ihr Maximum (" +
               std::to_string(dispatch::kPoolGuard) + ") erreicht.");
    return EmptyAnswer(response, 500);
  }

  std::string wp = path;
  if (!service.sURLToken.empty()) {
    if (!Contains(wp, service.sURLToken)) {
      response.SetText(std::string(dispatch::kTokenRefusal));
      return;
    }
    wp = dispatch::RemoveToken(wp, service.sURLToken);
  }

  // The interface's roads by the working path, so that they work behind a
  // URL token too ("/<token>/jwt", "/<token>/api/...").
  const ServiceHandlers& h = Handlers();
  const std::string road = dispatch::InterfacePath(wp);
  const bool jwt = road.rfind("/jwt", 0) == 0;
  if (jwt || road.rfind("/api", 0) == 0) {
    // Switched off, the interface refuses: a sync service must not take a
    // page or a token for success.
    if (!service.bAPI) {
      response.SetStatus(503, kInterfaceOff);
      response.SetText({});
      return;
    }
    if (jwt) return CallOr501(h.jwtHandler, "jwtHandler", response, request, response);
    return CallOr501(h.apiHandler, "apiHandler", response, request, response, road);
  }

  // StaticFiles::Answer gives the same answer without a worker; keep both alike.
  const fs::path html = paths::ProgramFolder() / "html";
  if (auto file = dispatch::FindHtmlFile(html, wp)) {
    if (!paths::IsInside(*file, html)) return EmptyAnswer(response, 403);
    if (auto type = dispatch::StaticContentType(extension)) {
      if (!response.SetFile(*file, *type))
        throw std::runtime_error("Datei " + path + " kann nicht gelesen werden.");
      dispatch::SetAnswerHeaders(response, dispatch::AnswerKind::kStaticFile);
      return;
    }
    wp = file->string();
  }

  // Actions, logins, uploads and session administration only from pages of
  // this service (every route below, whoever fills it). Static files above
  // run nothing, so the quick path of the I/O threads stays the same.
  if (!crosssite::Check(request, response)) return;

  // Nothing from here on is kept by the browser or a cache: pages show
  // operations and patients, and command-post computers are shared.
  dispatch::SetAnswerHeaders(response, dispatch::AnswerKind::kDynamic);

  if (!GetRouteParam("export", request).empty())
    return CallOr501(h.Showexport, "Showexport", response, request, response, nullptr);

  std::shared_ptr<WebSession> session;
  if (request.hasCookie(kSessionCookie)) {
    if (auto sessions = service.Sessions())
      session = sessions->Find(request.cookie(kSessionCookie), request.peerIp());
  }
  if (session) {
    if (Contains(wp, "service.html") && ServiceHtmlRoute(request, response, session.get())) return;
    return SessionRoute(request, response, session.get(), wp);
  }
  AnonymousRoute(request, response, wp);
}

}  // namespace

namespace {

void AnswerFailure(HttpResponse& response, std::string_view message) {
  if (response.status() < 400) response.SetStatus(500);
  response.SetContentType("text/html");
  response.SetText("<h1>Interal Server Error</h1><p>" + std::string(message) + "</p>");
}

}  // namespace

void WebSocketHTTPServerCommandGet(Tvekwebservice& service, HttpRequest& request,
                                   HttpResponse& response) {
  try {
    Route(service, request, response);
  } catch (const DatabaseUnreachable& e) {
    // A page without its database shows no template with its blocks.
    addlogsync(std::string("Seite ohne Datenbank abgelehnt: ") + e.what());
    response.SetStatus(503);
    response.SetContentType("text/html");
    std::string page = ErrorPage(kPageWithoutDatabase, CurrentWebContext().ProgramFolder());
    response.SetText(page.empty() ? std::string(kPageWithoutDatabase) : std::move(page));
  } catch (const std::exception& e) {
    // A refusal status the failing step set stays; a failure is never
    // answered as success. The message is shown as text.
    AnswerFailure(response, HtmlEscape(e.what(), false));
  } catch (...) {
    AnswerFailure(response, "Unbekannter Fehler");
  }
}

void WebSocketHTTPServerCommandOther(Tvekwebservice&, HttpRequest&, HttpResponse& response) {
  response.SetServerName("");
}

void DispatchRequest(Tvekwebservice& service, HttpRequest& request, HttpResponse& response) {
  const std::string& m = request.method();
  if (m == "GET" || m == "POST" || m == "HEAD")
    WebSocketHTTPServerCommandGet(service, request, response);
  else
    WebSocketHTTPServerCommandOther(service, request, response);
}

}  // namespace vek
