// The status options of the units: what the options table OPTIONEN says
// about the status cycle of an operation, read the way the automatic tasks,
// the browser's dispatch and status change and the data-exchange interface
// read them. The rules built on them are in operations/statusrules.h.
#pragma once

#include <string>
#include <string_view>

namespace vek {

class Connection;

// Option names and their defaults.
inline constexpr std::string_view kOptStatusreihenfolge = "STATUSREIHENFOLGE";
inline constexpr std::string_view kDefStatusreihenfolge = "347812";
inline constexpr std::string_view kOptUnterdrStatus = "UNTERDRSTATUS";
inline constexpr std::string_view kDefUnterdrStatus = "";
inline constexpr std::string_view kOptDargestellterStatus = "DARGESTELLTERSTATUS";
inline constexpr std::string_view kDefDargestellterStatus = "1234678";
inline constexpr std::string_view kOptSprechwunsch = "SPRECHWUNSCH";
inline constexpr std::string_view kDefSprechwunsch = "5";
inline constexpr std::string_view kOptNichtEinsatzklar = "NICHTEINSATZKLAR";
inline constexpr std::string_view kDefNichtEinsatzklar = "6";
inline constexpr std::string_view kOptDispAllStat = "DISPALLSTAT";
inline constexpr std::string_view kDefDispAllStat = "0";

// The status options of one user (a plain value, filled and owned by it).
struct TEinsatzmittelOptionen {
  std::string Statusreihenfolge;       // STATUSREIHENFOLGE
  std::string UnterdrStatus;           // UNTERDRSTATUS
  std::string DargestellterStatus;     // DARGESTELLTERSTATUS
  std::string SprechwunschStatus;      // SPRECHWUNSCH
  std::string NichtEinsatzklarStatus;  // NICHTEINSATZKLAR
};

// WERT of the first OPTIONEN row whose name equals the given one without
// regard to letter case (the name is bound); the default only when there is
// no such row: a row with an empty (or NULL) WERT gives the empty text.
// On the caller's connection; raises on a database failure.
std::string LeseOption(Connection& con, std::string_view name, std::string_view def);

// The five options, each through LeseOption with its default.
TEinsatzmittelOptionen LadeEMOptionen(Connection& con);

}  // namespace vek
