/*
 * Fills in an operation's map position by asking one source after another and stopping at the
 * first that yields one. A single joined query fetches the address together with the object's and
 * the street's coordinates, so the first and the last source need no query of their own. The
 * house-number table and the geocoder are asked in between, only when the object gave nothing.
 * Each hit goes through WritePosition, which stores and announces it. The queries run on the
 * caller's connection, and a standard exception ends in the log instead of reaching the caller.
 */
#include "operations/coordinates.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "core/wholenumber.h"
#include "operations/geocoder.h"
#include "platform/ini.h"

namespace vek {

namespace {

// The operation's address with the first matching street and object
// (a district, street or house number that is empty or NULL on both sides
// counts as the same).
constexpr std::string_view kAddressSql =
    "SELECT E.ORT, E.ORTSTEIL, E.STRASSE, E.HAUSNUMMER, S.PLZ, S.KOORDX AS SX, S.KOORDY AS SY,"
    " O.KOORDX AS OX, O.KOORDY AS OY"
    " FROM EINSAETZE E"
    " LEFT JOIN STRASSEN S ON S.STRASSE = E.STRASSE AND S.ORT = E.ORT"
    "  AND (S.ORTSTEIL = E.ORTSTEIL OR (COALESCE(S.ORTSTEIL, '') = '' AND COALESCE(E.ORTSTEIL, '') = ''))"
    " LEFT JOIN OBJEKTE O ON O.ORT = E.ORT AND O.OBJEKT = E.OBJEKTNAME"
    "  AND (O.STRASSE = E.STRASSE OR (COALESCE(O.STRASSE, '') = '' AND COALESCE(E.STRASSE, '') = ''))"
    "  AND (O.HAUSNUMMER = E.HAUSNUMMER OR (COALESCE(O.HAUSNUMMER, '') = '' AND COALESCE(E.HAUSNUMMER, '') = ''))"
    " WHERE E.EINSATZNUMMER = :param1 ORDER BY S.ID, O.ID LIMIT 1";

// Place and street compared in lower case, the house number as it stands;
// the street also with "str." and "strasse." written out as "straße".
constexpr std::string_view kHouseNumberSql =
    "SELECT KOORDX, KOORDY FROM HAUSNUMMERN"
    " WHERE LOWER(ORT) COLLATE utf8mb4_bin = LOWER(:param1) COLLATE utf8mb4_bin"
    " AND HAUSNUMMER COLLATE utf8mb4_bin = :param2 COLLATE utf8mb4_bin"
    " AND LOWER(STRASSE) COLLATE utf8mb4_bin IN (LOWER(:param3) COLLATE utf8mb4_bin,"
    "  REPLACE(LOWER(:param3), 'str.', 'straße') COLLATE utf8mb4_bin,"
    "  REPLACE(LOWER(:param3), 'strasse.', 'straße') COLLATE utf8mb4_bin)"
    " ORDER BY ID LIMIT 1";

// A decimal number with "." as decimal point, whatever the locale.
double ReadDecimal(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  // The whole text must be consumed: "50,1" stops at the comma and "1e5" at the "e", so both
  // raise. from_chars also accepts "inf" and "nan", hence the isfinite check. The exception ends
  // the search in the outer catch of Koordinatenermittlung, before the street table.
  if (text.empty() || ec != std::errc() || p != end || !std::isfinite(value))
    throw std::invalid_argument("'" + std::string(text) + "' ist kein gültiger Gleitkommawert");
  return value;
}

// The telegram follows the update, so an update that raises announces nothing.
void WritePosition(Connection& con, long long number, const DbValue& x, const DbValue& y,
                   std::string_view source) {
  ExecuteSQL(con,
             "UPDATE EINSAETZE SET KOORDX = :param1, KOORDY = :param2, KOORD_SOURCE = :param3"
             " WHERE EINSATZNUMMER = :param4",
             {x, y, DbValue(source), DbValue(number)});
  SendTelegram(BuildTelegram({"MAP", "EINSATZ", std::to_string(number)}));
}

// Keeps NULL as NULL instead of turning it into 0. This matters for the Y column, because callers
// test only X before writing.
DbValue Cell(const Query& q, std::string_view field) {
  const FieldValue v = q.Field(field);
  return v.IsNull() ? DbValue() : DbValue(v.AsFloat());
}

// A relative CA file lies next to vekweb.ini.
std::string CaFileOf(const IniFile& ini) {
  const std::string file = ini.ReadString(kCoordinatesSection, "CAFile", "");
  if (file.empty()) return {};
  const std::filesystem::path p(file);
  return p.is_absolute() ? file : (ini.path().parent_path() / p).string();
}

// The answer of the geocoder, empty on any failure of the request.
std::string AskGeocoder(Connection& con, const std::string& url, const IniFile& ini) {
  https::GetRequest request;
  request.url = url;
  request.userAgent = std::string(kGeocoderUserAgent);
  request.caFile = CaFileOf(ini);
  // The proxy settings come from the database, so this can raise as well; only a failed request
  // itself becomes an empty answer.
  request.proxy = ReadProxyOptions(con);
  const https::GetResult result = https::Get(request);
  if (!result.ok) {
    addlogsync(" Geocoder ohne Antwort: " + result.error);
    return {};
  }
  return result.body;
}

}  // namespace

void Koordinatenermittlung(Connection& con, std::string_view einsatznummer, const IniFile& ini) {
  try {
    const long long number = WholeNumberOrRaise(einsatznummer);
    auto row = OpenQuery(con, kAddressSql, {DbValue(number)});
    // An unknown operation number ends here without a log entry.
    if (row->Eof()) return;
    GeocoderAddress address{row->Field("ORT").AsString(), row->Field("ORTSTEIL").AsString(),
                            row->Field("STRASSE").AsString(), row->Field("HAUSNUMMER").AsString(),
                            row->Field("PLZ").AsString()};

    // OX is NULL both when the join found no object and when the object has no X coordinate.
    if (!row->Field("OX").IsNull()) {
      WritePosition(con, number, Cell(*row, "OX"), Cell(*row, "OY"), "Objektdaten VEK");
      return;
    }

    // A failure here must not end the search, so it has its own try block; that block also covers
    // WritePosition.
    try {
      auto house = OpenQuery(con, kHouseNumberSql,
                             {DbValue(address.ort), DbValue(address.hausnummer), DbValue(address.strasse)});
      if (!house->Eof() && !house->Field("KOORDX").IsNull()) {
        WritePosition(con, number, Cell(*house, "KOORDX"), Cell(*house, "KOORDY"), "Hausnummerdaten VEK");
        return;
      }
    } catch (const std::exception&) {
      // the search goes on with the geocoder
    }

    const std::string pattern = ini.ReadString(kCoordinatesSection, "URL", "");
    if (!pattern.empty()) {
      const std::string pair = GetLatLon(AskGeocoder(con, GeocoderUrl(pattern, address), ini));
      if (!pair.empty()) {
        const std::size_t bar = pair.find('|');
        const double first = ReadDecimal(std::string_view(pair).substr(0, bar));
        const double second = ReadDecimal(std::string_view(pair).substr(bar + 1));
        // The pair may come in either order, and the larger value tells which: a first number
        // above 20 is taken as the north value. "50.1|8.6" and "8.6|50.1" both store KOORDX 8.6
        // and KOORDY 50.1.
        if (first > 20)
          WritePosition(con, number, DbValue(second), DbValue(first), "OSM");
        else
          WritePosition(con, number, DbValue(first), DbValue(second), "OSM");
        return;
      }
    }

    // The row from the first query is still needed here, so it must stay open until now. Without a
    // street coordinate the operation keeps the position it had.
    if (!row->Field("SX").IsNull())
      WritePosition(con, number, Cell(*row, "SX"), Cell(*row, "SY"), "Straßendaten VEK");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Koordinatenermittlung: ") + e.what());
  }
}

}  // namespace vek
