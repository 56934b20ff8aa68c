// The outside geocoding service: the search URL built from the operation's
// address, the request through the proxy options, and the position read
// out of its answer.
#pragma once

#include <string>
#include <string_view>

#include "platform/httpsget.h"

namespace vek {

class Connection;

// The browser's user agent the service expects.
inline constexpr std::string_view kGeocoderUserAgent =
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)";

// An address value as URL text: a blank becomes "+", the umlauts and "ß"
// (either case) become "ae", "oe", "ue", "ss"; every other character that
// is not a letter, digit, "-", ".", "_" or "~" goes out percent-encoded
// (as its UTF-8 bytes).
std::string GeocoderText(std::string_view value);

struct GeocoderAddress {
  std::string ort, ortsteil, strasse, hausnummer, plz;
};

// The URL pattern with "%ORT%", "%ORTSTEIL%", "%STRASSE%", "%HAUSNUMMER%",
// "%PLZ%" (in this order, every occurrence, case ignored) replaced by the
// values as GeocoderText.
std::string GeocoderUrl(std::string_view pattern, const GeocoderAddress& address);

// The first latitude and longitude strings of an answer as "lat|lon" with
// "," turned into "."; empty when the answer holds no string member "lat".
std::string GetLatLon(std::string_view answer);

// The proxy of the options PROXY_SERVER, PROXY_PORT, PROXY_USERNAME and
// PROXY_PASSWORD, read on the caller's connection (raises on a database
// failure). A port that is not a whole number from 1 to 65535 stays unset.
https::Proxy ReadProxyOptions(Connection& con);

}  // namespace vek
