// The entry of every HTTP request: malformed paths, the connection-pool
// guard, the URL token, the data-exchange routes, static files from the
// folder html, the export, then by the session cookie "VEKweb Session" the
// logged-in routes or the login page. Runs on the request's worker thread
// and keeps no state of its own. Plain GET and HEAD requests for static files
// and logged-in requests for symbols are answered before it on the server's
// I/O threads (service/quickroutes.h), with the answer given here: a change
// to the rules up to the static files, or before the symbols, must be made
// there as well (SymbolWorkingPath follows the rules of this file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

class Tvekwebservice;

// GET, POST and HEAD go to WebSocketHTTPServerCommandGet, other methods to
// WebSocketHTTPServerCommandOther.
void DispatchRequest(Tvekwebservice& service, http::HttpRequest& request,
                     http::HttpResponse& response);

void WebSocketHTTPServerCommandGet(Tvekwebservice& service, http::HttpRequest& request,
                                   http::HttpResponse& response);
// Clears the server name; the answer stays the empty default.
void WebSocketHTTPServerCommandOther(Tvekwebservice& service, http::HttpRequest& request,
                                     http::HttpResponse& response);

// Pieces of the dispatch, for its tests.
namespace dispatch {

// Connections in use at which requests are refused with 500.
inline constexpr int kPoolGuard = 115;

// The body of the refusal for a path without the URL token.
extern const std::string_view kTokenRefusal;

// What an answer is, for the headers it carries.
enum class AnswerKind {
  kStaticFile,  // a file of the folder html, as it lies on disk
  kDynamic,     // everything past the static files: pages, fragments, symbols, exports
};

// The headers every answer of its kind carries, set before its handler
// runs: the "Server" name and the caching rule (static files are kept for a
// day; nothing dynamic is kept by a browser or cache, as command-post
// computers are shared). Both the dispatcher and the quick roads of the I/O
// threads set them here. (X-Content-Type-Options and, with own TLS,
// Strict-Transport-Security come from the server for every answer.)
void SetAnswerHeaders(http::HttpResponse& response, AnswerKind kind);

// The lower-case extension with its point ("" without one).
std::string Extension(std::string_view path);
// The content type of a static file by its extension; nothing for an
// extension that is never served from disk.
std::optional<std::string> StaticContentType(std::string_view extension);
// Every occurrence of token removed, case ignored.
std::string RemoveToken(std::string_view path, std::string_view token);
// A path (or any text that holds one) as a log line shows it: the
// service's URL token left out (it never reaches the log), then cut to the
// log's excerpt length.
std::string PathForLog(std::string_view path);
// The working path as the interface's roads (/jwt, /api) read it: a
// doubled leading "/" (left by a URL token removed from "/<token>/api")
// made one.
std::string InterfacePath(std::string_view workingPath);
// The interface's roads by a working path. Its segments are read as a
// client's URL library would send them: empty and "." segments left out, a
// ".." taking back the segment before it ("//api/x", "/./api/x" and
// "/a/../api/x" are all "/api/x"; a trailing "/" stays). The road is the one
// the result begins with, compared without letter case ("/API/...",
// "/Api/PostEinsaetze", "/Jwt"), so that no spelling of an interface path
// falls through to the pages and gets the login page with 200. The pages
// keep their own rules.
enum class Road { kNone, kJwt, kApi };
struct InterfaceRoad {
  Road road = Road::kNone;
  std::string path;  // the normalised path, its letter case as sent
};
InterfaceRoad InterfaceRoadOf(std::string_view workingPath);
// True when the path holds a character U+0000 to U+0009.
bool HasControlCharacter(std::string_view path);
// The file below htmlFolder that the working path names, made canonical:
// nothing when no regular file has that name (exactly, else ignoring case
// within the folder). The result may lie outside htmlFolder.
std::optional<std::filesystem::path> FindHtmlFile(const std::filesystem::path& htmlFolder,
                                                  std::string_view workingPath);
// The 404 text of a logged-in request.
std::string NotFoundText(std::string_view workingPath);

// Whether a logged-in request with this working path reaches the symbol
// delivery among the routes by path (the ones before it do not match).
bool IsSymbolPath(std::string_view workingPath);

// The working path of a GET or HEAD request that the dispatcher hands to the
// symbol delivery: no rule before it answers (control characters, pool
// guard, URL token, data-exchange routes, a file of that name under html,
// the export), a session matches the cookie and the client address (its
// last access refreshed, as every look-up does) and the path is a symbol's.
// Nothing when the request must take the full way.
std::optional<std::string> SymbolWorkingPath(Tvekwebservice& service,
                                             const http::HttpRequest& request);

}  // namespace dispatch

}  // namespace vek
