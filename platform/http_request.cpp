/*
 * Turns a received request into the parts that handlers read. The constructor splits the target
 * into path and query, gathers query and form pairs into one parameter text and collects the
 * cookies. Lookups of headers and cookies then scan their lists from the front and return copies.
 * Content-Type and Authorization are taken apart anew on each call.
 */
#include "platform/http_request.h"

#include "platform/headerparams.h"
#include "platform/text.h"
#include "platform/urlencoded.h"

namespace vek::http {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view s) {
  // The length check keeps a lone quote, which is both front and back, from counting as a pair.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

void ParseCookieHeader(std::string_view value, HeaderList& out) {
  std::size_t start = 0;
  // A start equal to the size is still allowed: after "a=1;" it is 4, the item is empty and is
  // skipped, and the next start of 5 ends the loop.
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view item = TrimBlanks(value.substr(start, end - start));
    if (!item.empty()) {
      // Only the first "=" splits, so "a=b=c" gives the name "a" and the value "b=c".
      const std::size_t eq = item.find('=');
      if (eq == std::string_view::npos)
        out.emplace_back(std::string(item), std::string());
      else
        out.emplace_back(std::string(TrimBlanks(item.substr(0, eq))),
                         std::string(Unquote(TrimBlanks(item.substr(eq + 1)))));
    }
    start = end + 1;
  }
}

HttpRequest::HttpRequest(std::string method, std::string target, HeaderList headers,
                         std::string body, std::string peerIp, std::uint16_t peerPort,
                         bool secure, unsigned version)
    : method_(std::move(method)),
      target_(std::move(target)),
      headers_(std::move(headers)),
      body_(std::move(body)),
      peerIp_(std::move(peerIp)),
      peerPort_(peerPort),
      secure_(secure),
      version_(version) {
  const std::size_t q = target_.find('?');
  // Without a "?" q is npos and the whole target is the path. Splitting comes before decoding, so
  // a "%3F" in the path does not begin a query.
  rawPath_ = target_.substr(0, q);
  if (q != std::string::npos) query_ = target_.substr(q + 1);
  path_ = text::DecodeBytes(urlencoded::PercentDecode(rawPath_, false));

  urlencoded::AppendParamLines(params_, query_);
  // mediaType() reads headers_, which the initializer list has already filled.
  if (mediaType() == "application/x-www-form-urlencoded")
    urlencoded::AppendParamLines(params_, body_);

  for (const auto& [name, value] : headers_)
    if (text::SameTextAscii(name, "Cookie")) ParseCookieHeader(value, cookies_);
}

void HttpRequest::AppendParam(std::string_view name, std::string_view value) {
  params_.append(name);
  params_ += '=';
  params_.append(value);
  params_ += "\r\n";
}

// An empty result can also mean a field with an empty value; hasHeader tells the two apart.
std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers_)
    if (text::SameTextAscii(n, name)) return v;
  return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
  for (const auto& field : headers_)
    if (text::SameTextAscii(field.first, name)) return true;
  return false;
}

std::string HttpRequest::cookie(std::string_view name) const {
  for (const auto& [n, v] : cookies_)
    if (n == name) return v;
  return {};
}

bool HttpRequest::hasCookie(std::string_view name) const {
  for (const auto& c : cookies_)
    if (c.first == name) return true;
  return false;
}

std::pair<std::string, std::string> HttpRequest::authorization() const {
  // The trimmed view points into the temporary from header(), so it is copied into a string before
  // that temporary ends.
  const std::string value(TrimBlanks(header("Authorization")));
  const std::size_t blank = value.find(' ');
  if (blank == std::string::npos) return {value, {}};
  return {value.substr(0, blank), std::string(TrimBlanks(std::string_view(value).substr(blank + 1)))};
}

std::string HttpRequest::mediaType() const {
  const std::string type = contentType();
  // Without a ";" find gives npos and the whole value is kept; "Text/HTML; charset=x" becomes
  // "text/html".
  return text::AsciiLower(TrimBlanks(std::string_view(type).substr(0, type.find(';'))));
}

std::string HttpRequest::multipartBoundary() const {
  if (mediaType().rfind("multipart/", 0) != 0) return {};
  // Reads the full header again, because mediaType() has dropped the parameters and lowered the
  // case.
  return HeaderParameter(contentType(), "boundary").value_or(std::string());
}

}  // namespace vek::http
