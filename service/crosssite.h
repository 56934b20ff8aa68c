// The cross-site check: a state-changing request that a browser sends on
// behalf of a foreign page (a link, an auto-submitted form, an image) is
// refused before any handler runs, so that neither a logged-in user's
// session nor the login itself can be used by another site. Requests
// without the browser's headers (scripts, programs) pass, as do same-site
// pages; so does the token sign-on (action=auth), which carries its own
// proof and is opened by other programs.
#pragma once

#include <string>
#include <string_view>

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

// What the browser says of the request's origin: "cross-site" in
// Sec-Fetch-Site; without that header an Origin (else Referer) naming
// another host than the request's Host (an Origin "null" is foreign).
// Empty when nothing says so, else the origin named, for the log.
std::string ForeignOrigin(const http::HttpRequest& request);

// "host[:port]" of an absolute URL, lower case, without the scheme's
// default port; empty when the text is no absolute URL with a host.
std::string AuthorityOf(std::string_view url);
// The same for a Host header value.
std::string HostAuthority(std::string_view host);

// The check: false (and the 403 answer with a log line) for a refused request.
bool Check(const http::HttpRequest& request, http::HttpResponse& response);

}  // namespace vek::crosssite
