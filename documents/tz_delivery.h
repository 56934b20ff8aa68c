// Delivery of tactical-symbol SVG files to the browser: the dispatcher hands
// over every working path whose first seven characters hold "vektz_" in any
// case (logged-in requests only).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek {
namespace http {
class HttpResponse;
}

// The SVG document (UTF-8, lines ended by CR LF) for the URL reference in
// the path, with the German letters Ä ä ö Ö Ü ü ß as character references.
// On any failure it logs "Fehler bei GetTZ: " and the error's message
// through addlogsync and returns an empty text.
std::string GetTZ(std::string_view path);

// The whole answer of a symbol request.
struct TzAnswer {
  int status = 200;
  std::string contentType = "image/svg+xml";
  std::string charset = "ISO-8859-1";  // the encoding the document declares
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // bytes: GetTZ's text in ISO-8859-1 (empty on failure)
};

// The answer for a working path: GetTZ's text as ISO-8859-1 bytes, content
// type "image/svg+xml" with that charset, and the header
// Content-Security-Policy "default-src 'none'; style-src 'unsafe-inline'"
// (a symbol opened directly is a document of our origin).
TzAnswer GetTZAnswer(std::string_view path);

// GetTZAnswer written into a response (status, type, charset, headers, body).
void SendTZ(std::string_view path, http::HttpResponse& response);
// An answer written into a response as SendTZ writes it.
void WriteTZAnswer(const TzAnswer& answer, http::HttpResponse& response);

inline constexpr std::string_view kSymbolCsp = "default-src 'none'; style-src 'unsafe-inline'";

}  // namespace vek
