#include "service/crosssite.h"

#include <boost/url/parse.hpp>

#include "core/logfile.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "platform/text.h"

namespace vek::crosssite {

namespace {

std::string WithoutDefaultPort(std::string host, std::string_view port, std::string_view scheme) {
  host = text::AsciiLower(host);
  if (port.empty()) return host;
  if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) return host;
  return host + ":" + std::string(port);
}

}  // namespace

bool ChangesState(const http::HttpRequest& request) {
  // The route reads its own pairs; a name inside a value counts here too, so
  // no reading of the request makes a state change look like none.
  for (const std::string& action : {GetRouteParam("action", request), GetParam("action", request)})
    if (!action.empty() && action != "auth") return true;
  if (!GetRouteParam("sessionadmin", request).empty() || !GetParam("sessionadmin", request).empty())
    return true;
  return request.mediaType() == "multipart/form-data";
}

std::string AuthorityOf(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return {};
  return WithoutDefaultPort(std::string(parsed->encoded_host()), parsed->port(),
                            text::AsciiLower(parsed->scheme()));
}

std::string HostAuthority(std::string_view host) {
  std::string h = text::AsciiLower(host);
  for (std::string_view suffix : {":80", ":443"})
    if (h.size() > suffix.size() && h.compare(h.size() - suffix.size(), suffix.size(), suffix) == 0)
      h.resize(h.size() - suffix.size());
  return h;
}

std::string ForeignOrigin(const http::HttpRequest& request) {
  if (request.hasHeader("Sec-Fetch-Site")) {
    if (text::SameTextAscii(request.header("Sec-Fetch-Site"), "cross-site")) {
      const std::string origin = request.header("Origin");
      return origin.empty() ? std::string("cross-site") : origin;
    }
    return {};
  }
  std::string source = request.header("Origin");
  if (source.empty()) source = request.header("Referer");
  if (source.empty()) return {};
  const std::string authority = AuthorityOf(source);
  if (authority.empty() || authority != HostAuthority(request.header("Host"))) return source;
  return {};
}

bool Check(const http::HttpRequest& request, http::HttpResponse& response) {
  if (!ChangesState(request)) return true;
  const std::string origin = ForeignOrigin(request);
  if (origin.empty()) return true;
  addlogsync("Anfrage von fremder Seite abgelehnt (" + text::Utf8Left(origin, 200) + "): " +
             text::Utf8Left(request.path(), 200));
  response.SetStatus(403);
  response.SetContentType("text/html");
  // The installation's error page; its own short text when that is missing.
  std::string page = ErrorPage(kRefusalMessage);
  response.SetText(page.empty() ? std::string(kRefusalText) : std::move(page));
  return false;
}

}  // namespace vek::crosssite
