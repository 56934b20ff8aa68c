// Outgoing HTTPS GET requests to outside services (the geocoder), on
// libcurl with OpenSSL. Strict by construction: https only, TLS 1.2 only,
// the peer's certificate and host name verified (the system's CAs plus an
// optional PEM file of extra CAs), no redirects followed, bounded in time
// and size. A proxy is used only when one is given: an empty proxy host
// switches proxies off, also those named by the environment (https_proxy).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace vek::https {

struct Proxy {
  std::string host;           // empty: no proxy
  std::optional<long> port;   // unset: libcurl's default
  std::string user;           // empty: no authentication
  std::string password;       // never logged
};

struct GetRequest {
  std::string url;            // may hold an access key: never logged
  std::string userAgent;
  std::string caFile;         // extra trusted CAs (PEM); empty: the system's only
  Proxy proxy;
  std::chrono::milliseconds connectTimeout{1400};
  // The answer fails when no byte arrives for this long once connected.
  std::chrono::milliseconds idleTimeout{1400};
  std::chrono::milliseconds totalTimeout{10000};
  std::size_t maxBytes = 1024 * 1024;
};

struct GetResult {
  bool ok = false;            // a 1xx-3xx answer received in full within the limits
  long status = 0;            // HTTP status, 0 when none came
  std::string body;           // only when ok
  std::string error;          // why it failed; holds neither URL nor password
};

// Never raises.
GetResult Get(const GetRequest& request);

}  // namespace vek::https
