// The release check of the inbound writers and the call-sign collector of
// the unit routines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vek {

class Connection;
class Query;

// True when the role holds a release of the operation (with
// FREIGABE_HAUPTORT 1 when mainPlaceOnly); the role "*" passes without a
// database access. Runs on the caller's query.
bool CheckFreigabe(Query& query, std::string_view role, long long operation, bool mainPlaceOnly);

// Appends the "RUFNAME" of every element of the JSON array (empty when
// missing). Raises std::runtime_error when the text is not a JSON array or
// an element is not an object.
void CollectRufnamen(std::string_view json, std::vector<std::string>& list);
// The same for unit records, which name their unit by UNIQUE_ID before
// RUFNAME: an element without RUFNAME (or with an empty one) gives the
// stored call sign of the unit with its UNIQUE_ID (empty when there is none).
void CollectRufnamen(Connection& con, std::string_view json, std::vector<std::string>& list);

}  // namespace vek
