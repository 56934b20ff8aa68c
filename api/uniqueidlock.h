// The exclusive look-up of an inbound row by its UNIQUE_ID, for writers that
// insert the row when there is none: a locking read (SELECT ... FOR UPDATE)
// on the table's UNIQUE_ID index inside the body's transaction. It locks
// the rows found, or the gap of the index where a row of that key would
// stand, until the commit. A parallel writer of the same key waits at its own
// look-up and then sees the row; two that met in the gap deadlock, and the
// run the server gave up starts again (RunTransaction) and sees the row. So
// any number of parallel posters of one record leave one row, also when a
// client posts again after a timeout while the first request still waits for
// a lock. (Gap locks need the server's default isolation REPEATABLE READ.)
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

// The refusal of a record whose UNIQUE_ID another row of the table holds
// (the row its other keys matched would take it over): its text names the
// key and both rows.
std::string UniqueIDTakenMessage(std::string_view table, std::string_view uniqueId, long long holder,
                                 long long matched);

}  // namespace vek
