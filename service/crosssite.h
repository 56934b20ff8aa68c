// The cross-site check: a state-changing request is run only when the
// browser says it comes from a page of this service (Sec-Fetch-Site
// "same-origin") or from the user's own hand (a typed address or bookmark,
// "none"). A page of another site, or of the same site on another port or a
// sibling host name ("same-site"), is refused before any handler runs, so
// that neither a logged-in user's session nor the login itself can be used
// by it. A browser without the Sec-Fetch headers is judged by its Origin
// (else Referer), which must name this service's own scheme, host and port.
// Requests without any of these headers (scripts, programs) pass; so does
// the token sign-on (action=auth), which carries its own proof and is
// opened by other programs.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek::crosssite {

// The answer (status 403): the error page with the message, or the text.
inline constexpr std::string_view kRefusalMessage =
    "Die Anfrage kam von einer fremden Seite und wurde nicht ausgeführt.";
inline constexpr std::string_view kRefusalText =
    "<h1>Zugriff verweigert</h1><p>Die Anfrage kam von einer fremden Seite und wurde nicht "
    "ausgeführt.</p>";

// True when the request changes state: an action other than "auth", an
// upload (a multipart body), a session-administration request.
bool ChangesState(const http::HttpRequest& request);

// What the browser says of a request that is not from this service's own
// pages: a Sec-Fetch-Site other than "same-origin" and "none" (the Origin
// when given, else that value); without that header an Origin (else
// Referer) that is not this service's own origin (an Origin "null" is
// foreign). Empty when the request passes, else the source named, for the log.
std::string ForeignOrigin(const http::HttpRequest& request);

// The origin of an absolute URL: "scheme://host:port", lower case, the
// port always written (the scheme's default when none is given); empty
// when the text is no absolute http or https URL with a host.
std::string OriginOf(std::string_view url);
// This service's own origin for the request: its scheme (https on TLS),
// the Host header's host and port (the scheme's default when none).
std::string OwnOrigin(const http::HttpRequest& request, std::string_view scheme);

// The check: false (and the 403 answer, counted in the log) for a refused
// request. Requests that change nothing always pass.
bool Check(const http::HttpRequest& request, http::HttpResponse& response);
// The same for a request that changes state whatever its parameters (the
// writes of other roads that a browser's cookie carries).
bool CheckWrite(const http::HttpRequest& request, http::HttpResponse& response);

// The log of refusals: one line per source and minute. The first refusal
// of a source writes its line at once; later ones within the minute are
// counted, and the next line of that source names how many there were.
// Bounded: at most kSources sources are kept; beyond them refusals are
// counted under one shared source.
class RefusalLog {
 public:
  static constexpr std::size_t kSources = 256;
  static constexpr std::chrono::seconds kWindow{60};

  // The line to write for this refusal, or nothing when it is counted only.
  std::optional<std::string> Refused(std::string_view source, std::string_view path);

 private:
  struct Window {
    clock::TimePoint start;
    long long count = 0;  // refusals since the last line, that one included
  };
  std::mutex mu_;
  std::map<std::string, Window, std::less<>> sources_;
};

}  // namespace vek::crosssite
