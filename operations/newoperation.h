// A new row of the operations table EINSAETZE, opened now by a user.
#pragma once

#include <string>
#include <string_view>

namespace vek {

class Connection;

inline constexpr std::string_view kStatusErfasst = "Erfasst";
inline constexpr std::string_view kStatusGeschlossen = "Geschlossen";

// Inserts the operation (STATUS "Erfasst", EROEFF and MELDUNGSEINGANG now,
// both by the user) and gives its EINSATZNUMMER; raises on failure.
std::string InsertNewOperation(Connection& con, std::string_view user);

}  // namespace vek
