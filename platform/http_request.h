// One HTTP request as the handlers see it: method, target and decoded path,
// the parameter text (query pairs, then form pairs), headers, cookies, the raw
// body and the peer's address. Built by the server from the received message;
// tests and tools may build one directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class HttpRequest {
 public:
  HttpRequest() = default;
  // method as received ("GET"), target as received ("/a%20b?x=1"), the header
  // fields in received order, the body bytes, the peer's address and port,
  // whether the connection is TLS, the HTTP version (11 for HTTP/1.1).
  HttpRequest(std::string method, std::string target, HeaderList headers, std::string body,
              std::string peerIp, std::uint16_t peerPort, bool secure, unsigned version = 11);

  const std::string& method() const { return method_; }
  bool isHead() const { return method_ == "HEAD"; }
  unsigned version() const { return version_; }

  // The request target as received, with its query.
  const std::string& target() const { return target_; }
  // The target's path as received (still percent-encoded), without the query.
  const std::string& rawPath() const { return rawPath_; }
  // The path percent-decoded ("+" stays), its bytes read as UTF-8 when valid,
  // else as Windows-1252. Control characters such as NUL stay in it.
  const std::string& path() const { return path_; }
  // The query as received, without "?".
  const std::string& query() const { return query_; }

  // Parameter text: lines "name=value" ended by CR LF, decoded, the query's
  // pairs first, then those of an application/x-www-form-urlencoded body.
  const std::string& params() const { return params_; }
  // Appends a line "name=value" to the parameter text (handlers that hand
  // the request on with extra values).
  void AppendParam(std::string_view name, std::string_view value);
  // Replaces the whole parameter text (handlers that normalise it before
  // reading any value).
  void SetParams(std::string params) { params_ = std::move(params); }

  // Header value by name, case ignored; the first field of that name, empty
  // when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  const HeaderList& headers() const { return headers_; }

  // Cookies of all Cookie headers in order; a name may hold blanks
  // ("VEKweb Session"). Names compare exactly; the first one counts.
  std::string cookie(std::string_view name) const;
  bool hasCookie(std::string_view name) const;
  const HeaderList& cookies() const { return cookies_; }

  // The Authorization header split at its first blank: {"Bearer", "token"}.
  // Both empty when the header is absent.
  std::pair<std::string, std::string> authorization() const;

  // The raw body and the Content-Type header ("multipart/form-data; boundary=x").
  const std::string& body() const { return body_; }
  std::string contentType() const { return header("Content-Type"); }
  // The media type of the Content-Type, lower case, without parameters.
  std::string mediaType() const;
  // The boundary parameter of a multipart Content-Type, empty otherwise.
  std::string multipartBoundary() const;

  // The peer's address as text ("127.0.0.1"; IPv4-mapped IPv6 addresses
  // are given in their IPv4 form) and port.
  const std::string& peerIp() const { return peerIp_; }
  std::uint16_t peerPort() const { return peerPort_; }
  bool secure() const { return secure_; }

 private:
  std::string method_;
  std::string target_;
  std::string rawPath_;
  std::string path_;
  std::string query_;
  std::string params_;
  HeaderList headers_;
  HeaderList cookies_;
  std::string body_;
  std::string peerIp_;
  std::uint16_t peerPort_ = 0;
  bool secure_ = false;
  unsigned version_ = 11;
};

// Parses the value of a Cookie header ("a=1; VEKweb Session=abc") and appends
// its pairs to out. Blanks around names and values are dropped; a value in
// double quotes loses them.
void ParseCookieHeader(std::string_view value, HeaderList& out);

}  // namespace vek::http
