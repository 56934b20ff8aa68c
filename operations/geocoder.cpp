/*
 * Prepares the address query of a geocoder and reads its answer; the query itself is not sent
 * here. GeocoderUrl fills a URL pattern with address parts encoded by GeocoderText, GetLatLon
 * takes the coordinates out of the answer's text, and ReadProxyOptions loads the proxy settings
 * from the OPTIONEN table.
 */
#include "operations/geocoder.h"

#include <array>
#include <utility>

#include "core/db_helpers.h"
#include "core/wholenumber.h"
#include "platform/text.h"

namespace vek {

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The upper and lower four bits each pick a hex digit: "/" is 0x2F and becomes "%2F". The unsigned
// type keeps the index within 0 to 15 for bytes above 0x7F.
void PercentEncode(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

// The replacement of an umlaut or sharp s starting at value[i] (UTF-8), with
// the number of bytes it takes; empty when there is none.
std::pair<std::string_view, std::size_t> Umlaut(std::string_view value, std::size_t i) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTable = {{
      {"\xC3\xA4", "ae"}, {"\xC3\x84", "ae"},  // ä Ä
      {"\xC3\xB6", "oe"}, {"\xC3\x96", "oe"},  // ö Ö
      {"\xC3\xBC", "ue"}, {"\xC3\x9C", "ue"},  // ü Ü
      {"\xC3\x9F", "ss"},                      // ß
  }};
  for (const auto& [from, to] : kTable)
    if (value.substr(i, from.size()) == from) return {to, from.size()};
  // A length of 0 tells GeocoderText that no entry matched.
  return {{}, 0};
}

}  // namespace

// Umlauts are tried before percent encoding, which would otherwise take their bytes one by one:
// "Am Bühl 3/5" becomes "Am+Buehl+3%2F5". Other letters outside ASCII are encoded per byte, so "é"
// gives "%C3%A9".
std::string GeocoderText(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c == ' ') {
      out += '+';
      ++i;
      continue;
    }
    if (auto [to, n] = Umlaut(value, i); n) {
      out += to;
      i += n;
      continue;
    }
    if (Unreserved(c))
      out += static_cast<char>(c);
    else
      PercentEncode(out, c);
    ++i;
  }
  return out;
}

// Replaces each marker wherever it stands, in any letter case; an empty address part leaves
// nothing in its place. The closing percent sign keeps %ORT% from matching inside %ORTSTEIL%.
std::string GeocoderUrl(std::string_view pattern, const GeocoderAddress& address) {
  const std::pair<std::string_view, const std::string*> kPlaceholders[] = {
      {"%ORT%", &address.ort},
      {"%ORTSTEIL%", &address.ortsteil},
      {"%STRASSE%", &address.strasse},
      {"%HAUSNUMMER%", &address.hausnummer},
      {"%PLZ%", &address.plz},
  };
  std::string url(pattern);
  for (const auto& [marker, value] : kPlaceholders) {
    const std::string text = GeocoderText(*value);
    std::size_t pos = 0;
    while ((pos = text::FindNoCase(url, marker, pos)) != std::string::npos) {
      url.replace(pos, marker.size(), text);
      // Continues behind the inserted text, so the search does not go through it again.
      pos += text.size();
    }
  }
  return url;
}

// Plain text search, not a JSON parser: the values must be quoted and follow the colon without a
// space. From "lat":"51,5","lon":"7.4" comes "51.5|7.4"; without a latitude the result is empty,
// without a longitude after it "51.5|".
std::string GetLatLon(std::string_view answer) {
  static constexpr std::string_view kLat = "\"lat\":\"";
  static constexpr std::string_view kLon = "\"lon\":\"";
  const std::size_t at = answer.find(kLat);
  if (at == std::string_view::npos) return {};
  std::string_view rest = answer.substr(at + kLat.size());
  const std::size_t latEnd = rest.find('"');
  const std::string_view lat = rest.substr(0, latEnd);
  // substr raises for a start beyond the end, so a latitude with no closing quote leaves an empty
  // rest.
  rest = latEnd == std::string_view::npos ? std::string_view() : rest.substr(latEnd);
  std::string_view lon;
  if (const std::size_t lonAt = rest.find(kLon); lonAt != std::string_view::npos) {
    lon = rest.substr(lonAt + kLon.size());
    lon = lon.substr(0, lon.find('"'));
  }
  std::string pair = std::string(lat) + "|" + std::string(lon);
  for (char& ch : pair)
    if (ch == ',') ch = '.';
  return pair;
}

// An option without a row leaves that field of the proxy at its default.
https::Proxy ReadProxyOptions(Connection& con) {
  auto q = OpenQuery(con,
                     "SELECT NAME, WERT FROM OPTIONEN WHERE NAME IN "
                     "('PROXY_SERVER', 'PROXY_PORT', 'PROXY_USERNAME', 'PROXY_PASSWORD')");
  https::Proxy proxy;
  for (; !q->Eof(); q->Next()) {
    const std::string name = text::AsciiUpper(q->Field(0).AsString());
    const std::string value = q->Field(1).AsString();
    if (name == "PROXY_SERVER") {
      proxy.host = value;
    } else if (name == "PROXY_PORT") {
      // A port that is no number or lies outside 1 to 65535, such as 70000, is ignored and the
      // field stays as it was.
      if (auto port = ParseWholeNumber(value); port && *port >= 1 && *port <= 65535)
        proxy.port = static_cast<long>(*port);
    } else if (name == "PROXY_USERNAME") {
      proxy.user = value;
    } else if (name == "PROXY_PASSWORD") {
      proxy.password = value;
    }
  }
  return proxy;
}

}  // namespace vek
