#include "service/crosssite.h"

#include <boost/url/parse.hpp>

#include "core/logfile.h"
#include "core/logtext.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "platform/text.h"
#include "service/dispatcher.h"

namespace vek::crosssite {

namespace {

std::string DefaultPort(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

// A loopback peer: the TLS front program of this machine hands on the
// browser's requests as plain HTTP.
bool LocalPeer(const http::HttpRequest& request) {
  const std::string& ip = request.peerIp();
  return ip == "::1" || ip.rfind("127.", 0) == 0;
}

RefusalLog& Refusals() {
  static RefusalLog log;
  return log;
}

bool Refuse(const http::HttpRequest& request, http::HttpResponse& response, const std::string& origin) {
  if (auto line = Refusals().Refused(LogExcerpt(origin), dispatch::PathForLog(request.path())))
    addlogsync(*line);
  response.SetStatus(403);
  response.SetContentType("text/html");
  // The installation's error page; its own short text when that is missing.
  std::string page = ErrorPage(kRefusalMessage);
  response.SetText(page.empty() ? std::string(kRefusalText) : std::move(page));
  return false;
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

std::string OriginOf(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return {};
  const std::string scheme = text::AsciiLower(parsed->scheme());
  if (scheme != "http" && scheme != "https") return {};
  const std::string port = parsed->port().empty() ? DefaultPort(scheme) : std::string(parsed->port());
  return scheme + "://" + text::AsciiLower(std::string(parsed->encoded_host())) + ":" + port;
}

std::string OwnOrigin(const http::HttpRequest& request, std::string_view scheme) {
  const std::string host = request.header("Host");
  if (host.empty()) return {};
  return OriginOf(std::string(scheme) + "://" + host + "/");
}

std::string ForeignOrigin(const http::HttpRequest& request) {
  const std::string origin = request.header("Origin");
  if (request.hasHeader("Sec-Fetch-Site")) {
    const std::string site = request.header("Sec-Fetch-Site");
    if (text::SameTextAscii(site, "same-origin") || text::SameTextAscii(site, "none")) return {};
    return origin.empty() ? (site.empty() ? std::string("Sec-Fetch-Site") : site) : origin;
  }
  const std::string source = origin.empty() ? request.header("Referer") : origin;
  if (source.empty()) return {};
  const std::string named = OriginOf(source);
  if (named.empty()) return source;
  if (named == OwnOrigin(request, request.secure() ? "https" : "http")) return {};
  // Behind the local TLS front program the browser's page is https.
  if (!request.secure() && LocalPeer(request) && named == OwnOrigin(request, "https")) return {};
  return source;
}

bool CheckWrite(const http::HttpRequest& request, http::HttpResponse& response) {
  const std::string origin = ForeignOrigin(request);
  return origin.empty() || Refuse(request, response, origin);
}

bool Check(const http::HttpRequest& request, http::HttpResponse& response) {
  if (!ChangesState(request)) return true;
  return CheckWrite(request, response);
}

std::optional<std::string> RefusalLog::Refused(std::string_view source, std::string_view path) {
  const clock::TimePoint now = clock::Now();
  std::lock_guard lock(mu_);
  auto it = sources_.find(source);
  if (it == sources_.end()) {
    if (sources_.size() >= kSources) {
      for (auto old = sources_.begin(); old != sources_.end();)
        old = now - old->second.start >= kWindow ? sources_.erase(old) : std::next(old);
    }
    // Still full: every further source shares one count.
    const std::string key = sources_.size() >= kSources ? std::string("weitere Quellen") : std::string(source);
    it = sources_.find(key);
    if (it == sources_.end()) it = sources_.emplace(key, Window{now - kWindow, 1}).first;
  }
  Window& w = it->second;
  if (now - w.start < kWindow) {
    ++w.count;
    return std::nullopt;
  }
  const long long before = w.count - 1;  // counted, not written, since the last line
  w = Window{now, 1};
  std::string line = "Anfrage von fremder Seite abgelehnt (" + it->first + "): " + std::string(path);
  if (before > 0) line += " (" + std::to_string(before) + " weitere seit der letzten Meldung)";
  return line;
}

}  // namespace vek::crosssite
