// The exclusive look-up of an inbound row by its UNIQUE_ID, for writers that
// insert the row when there is none: a locking read (SELECT ... FOR UPDATE)
// on the table's UNIQUE_ID index inside the body's transaction. It locks
// the rows found, or the gap of the index where a row of that key would
// stand, until the commit. A parallel writer of the same key waits at its own
// look-up and then sees the row; two that met in the gap deadlock, and the
// run the server gave up starts again (RunTransaction) and sees the row. (Gap
// locks need the server's default isolation REPEATABLE READ.)
//
// Gap locks hold on one server only: the nodes of a Galera cluster certify
// the rows a transaction changed, not the rows it read. So a writer about
// to insert a row claims its key first: it writes the key's row of
// INBOUND_UNIQUE_IDS (TABELLE and SCHLUESSEL, the primary key) in the same
// transaction. Two nodes' inserts of one key both change that row and fail
// each other's certification; the loser runs again and then finds the row.
// On one server the claim row's lock orders them the same way. The claim
// outlives the row (a deleted row's key is claimed again when it comes back).
#pragma once

#include <string>
#include <string_view>

namespace vek {

class Connection;

// The keyColumn (ID, or EINSATZNUMMER of einsaetze) of the first row of the
// table with that UNIQUE_ID, locked; 0 when there is none (or its key is NULL
// or not above 0). table and keyColumn are the writer's constants.
long long LockedIDFromUniqueID(Connection& con, std::string_view table, std::string_view keyColumn,
                               std::string_view uniqueId);

// The key's claim (above), written on the caller's connection and kept
// until its transaction ends. True when this is the key's first claim: no
// writer of the interface has claimed it before (committed), so none has
// written a row of it; false when the claim row was there (a row of the key
// may have been written since the caller looked, by a parallel writer the
// claim waited for).
bool ClaimUniqueID(Connection& con, std::string_view table, std::string_view uniqueId);

// LockedIDFromUniqueID for a writer that inserts the row when this gives 0:
// when there is no row, the key is claimed, and looked up again unless the
// claim was its first (a row a parallel writer committed while the claim
// waited is found then).
long long ClaimedIDFromUniqueID(Connection& con, std::string_view table, std::string_view keyColumn,
                                std::string_view uniqueId);

// The log line of a record skipped because the UNIQUE_ID it would write is
// held by another row of the table than the one its other keys matched
// (the write would make two rows of one key): it names the key and both rows.
std::string UniqueIDTakenMessage(std::string_view table, std::string_view uniqueId, long long holder,
                                 long long matched);

}  // namespace vek
