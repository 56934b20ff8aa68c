/*
 * Turns a working path into the SVG of a tactical sign and puts it into an HTTP response. SendTZ
 * has GetTZAnswer build the whole answer and WriteTZAnswer copy it into the response. The text
 * comes from GetTZ, which decodes the reference in the path and lets a TVekTaktZeichen draw it.
 * Errors end in GetTZ, so a failed symbol still gives a complete answer, with status 200 and an
 * empty body.
 */
#include "documents/tz_delivery.h"

#include <exception>

#include "core/logfile.h"
#include "documents/tz_description.h"
#include "documents/tz_reference.h"
#include "platform/http_response.h"
#include "platform/text.h"

namespace vek {
namespace {

// The search goes on behind the inserted text, so a replacement is never searched again. The text
// from must not be empty: it would be found at every position and the loop would not end.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string GetTZ(std::string_view path) {
  try {
    const std::string withoutExtension = tz::RemoveSvgExtensions(path);
    const std::size_t at = text::FindNoCase(withoutExtension, "vektz_");
    if (at == std::string::npos) throw tz::TzError("Kein taktisches Zeichen im Pfad");
    // Skips the 6 characters of "vektz_"; whatever stood before the marker is ignored.
    const std::string description = tz::Base64ToDescription(std::string_view(withoutExtension).substr(at + 6));
    std::string svg;
    {
      TVekTaktZeichen sign(description, 100);
      svg = sign.getSVGText();
    }
    // German letters as references survive every character set on the way.
    ReplaceAll(svg, "Ä", "&#x00C4;");
    ReplaceAll(svg, "ä", "&#x00E4;");
    ReplaceAll(svg, "ö", "&#x00f6;");
    ReplaceAll(svg, "Ö", "&#x00D6;");
    ReplaceAll(svg, "Ü", "&#x00DC;");
    ReplaceAll(svg, "ü", "&#x00FC;");
    ReplaceAll(svg, "ß", "&#x00DF;");
    return svg;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei GetTZ: ") + e.what());
    return std::string();
  }
}

TzAnswer GetTZAnswer(std::string_view path) {
  TzAnswer answer;
  answer.headers.emplace_back("Content-Security-Policy", std::string(kSymbolCsp));
  answer.body = text::Utf8ToLatin1(GetTZ(path));
  return answer;
}

void WriteTZAnswer(const TzAnswer& answer, http::HttpResponse& response) {
  response.SetStatus(answer.status);
  response.SetContentType(answer.contentType);
  response.SetCharset(answer.charset);
  for (const auto& [name, value] : answer.headers) response.SetHeader(name, value);
  response.SetBytes(answer.body);
}

void SendTZ(std::string_view path, http::HttpResponse& response) {
  WriteTZAnswer(GetTZAnswer(path), response);
}

}  // namespace vek
