// A new row of the operations table EINSAETZE, opened now by a user.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_request.h"

namespace vek {

class Connection;

inline constexpr std::string_view kStatusErfasst = "Erfasst";
inline constexpr std::string_view kStatusGeschlossen = "Geschlossen";

// Inserts the operation (STATUS "Erfasst", EROEFF and MELDUNGSEINGANG now,
// both by the user) and gives its EINSATZNUMMER; raises on failure.
std::string InsertNewOperation(Connection& con, std::string_view user);

// Removes the form lines for the columns of EINSAETZE that only the system
// writes: opening, closing and change stamps and authors, the row's
// identity of the data exchange.
void DropOperationSystemFields(http::HttpRequest& request);

}  // namespace vek
