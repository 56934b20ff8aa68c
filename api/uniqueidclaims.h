// The schema the claims of UNIQUE_IDs need (api/uniqueidlock.h), made by the
// start of the interface on a database that lacks it: the claim table
// INBOUND_UNIQUE_IDS and the view INBOUND_UNIQUE_ID_DOPPELT of the keys that
// more than one row of an inbound table holds (TABELLE, UNIQUE_ID, ANZAHL,
// ZEILEN: the rows' keys). Neither needs the tables free of such twins:
// twins from before are only reported, never changed or removed, and the
// writers work on the first row of a key.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vek {

class Connection;

// The statements, in order: CREATE TABLE IF NOT EXISTS, CREATE OR REPLACE
// VIEW.
std::vector<std::string> UniqueIDClaimSchema();

// Makes the table (raises when that fails), then the view and one log line
// per table that holds twins (how many keys, where to see them) and one per
// key for the first keyLines of them; a failure of that part is logged
// "[ERROR] [initAPI] Doppelte UNIQUE_IDs nicht geprüft: " + the message.
void EnsureUniqueIDClaims(Connection& con, std::size_t keyLines = 20);

}  // namespace vek
