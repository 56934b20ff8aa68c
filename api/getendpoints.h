// The GET endpoints of the interface: operations and their records, units,
// events, unit status of the last day, logged deletions, the map layer and
// the released master data (the interface's own answers getEndpoints and
// getAPIVersion are in api/apiendpoints.h).
//
// Parameters are read by their exact name (letter case ignored) from the
// request's own pairs, without the word filter of GetParam: the values are
// bound, never spliced, and the filter would change call signs. Integers go
// through the strict reader: absent or empty is 0, anything else must be a
// whole number. A failure is logged "[ERROR] [<handler>] <message>" and
// answered 500 with the message as text/plain; charset=UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "api/apiendpoints.h"

namespace vek {

class Connection;

// The value of the request's parameter of that name (query pairs first,
// then form pairs; the first counts); empty when absent.
std::string PlainParam(const http::HttpRequest& request, std::string_view name);

// getStatusUpdates' text: the header "rufname,status,zeitstempel" and one
// line per unit changed in the last 24 hours, joined by ";".
std::string StatusUpdatesText(Connection& con);

// The handler of a GET row by its path (the table's handlers of this
// module); raises std::invalid_argument for another path.
EndpointHandler GetEndpointHandler(std::string_view path);

// Fills every GET row of the endpoint table but getendpoints and
// getapiversion.
void RegisterGetEndpoints();

}  // namespace vek
