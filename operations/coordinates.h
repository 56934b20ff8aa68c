// Coordinates of an operation from its address, tried in this order: the
// object table (OBJEKTE), the house-number table (HAUSNUMMERN), the outside
// geocoder ([Koordinaten] URL of vekweb.ini; skipped while no URL is set,
// so no address leaves an installation that has none) and the street table
// (STRASSEN). The first source that knows the address writes KOORDX
// (east), KOORDY (north) and KOORD_SOURCE and sends "MAP|EINSATZ|<number>".
#pragma once

#include <string_view>

namespace vek {

class Connection;
class IniFile;

inline constexpr std::string_view kCoordinatesSection = "Koordinaten";

// Never raises: a failure is logged "Fehler bei Koordinatenermittlung: " +
// message; a position written before it stays.
void Koordinatenermittlung(Connection& con, std::string_view einsatznummer, const IniFile& ini);

}  // namespace vek
