// The statements behind the GET endpoints of the interface: one builder,
// RunOutboundQuery, that limits a base statement to the operations released
// to the caller's role and to what the caller has not fetched yet and
// returns the rows as a JSON array, the base statement of every query, and
// the special outputs (logged deletions, master data as delimited text, the
// map layer as element XML, single values).
//
// Every value is bound as a named parameter; call signs and section IDs
// never reach the statement text. The member names of the JSON objects are
// the result columns as MariaDB reports them, so the base statements keep
// one spelling of every column. None of these catches errors: a database
// failure raises and the endpoint answers 500.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db_value.h"

namespace vek {

class Connection;
class Query;

// Extra named values of a base statement.
using OutboundParams = std::vector<std::pair<std::string, DbValue>>;

// Appends to the base statement (which ends in a WHERE condition), in this
// order: the release of the operation (alias e) to the role unless it is
// "*"; e.einsatznummer = operation unless 0; lastID unless 0 (on
// e.Einsatznummer when lastIdCountsOperations, else on d.ID); d.ID = rowID
// unless 0; for latestOnly "Order by LASTCHANGE DESC LIMIT 1" when the base
// holds "LASTCHANGE", else "Order by ID DESC LIMIT 1". Returns "[" + one
// RecordToJSON object per row, joined by "," + "]".
std::string RunOutboundQuery(Connection& con, std::string_view base, long long lastID,
                             bool lastIdCountsOperations, long long operation, std::string_view role,
                             bool latestOnly, long long rowID, const OutboundParams& extra = {});

// The rows of a statement (its values to ":param1", ":param2", ...) read
// from the server one at a time, the statement prepared and kept on the
// connection even without parameters: every statement here runs again and
// again.
std::unique_ptr<Query> OpenOutboundRows(Connection& con, std::string_view sql,
                                        const std::vector<DbValue>& values = {});

std::string QueryEinsaetze(Connection& con, bool withStatus, long long operation, std::string_view role,
                           long long lastID);
// The operation number of the operation with that UNIQUE_ID released to the
// role (closed ones too); empty when there is none.
std::string QueryENRFromUUID(Connection& con, std::string_view uuid, std::string_view role);
std::string QueryEinsatzabschluss(Connection& con, long long operation, std::string_view role, long long lastID);
std::string QueryRueckmeldungen(Connection& con, long long operation, std::string_view role, long long lastID);
std::string QueryEinsatzverlauf(Connection& con, long long operation, std::string_view role, long long lastID);
std::string QueryAbschnitte(Connection& con, long long sectionID, long long operation, std::string_view role,
                            long long lastID);
std::string QueryMassnahmen(Connection& con, long long operation, std::string_view role, long long lastID);
std::string QueryRessourcen(Connection& con, long long operation, long long rowID, std::string_view role,
                            long long lastID);
std::string QuerySchaeden(Connection& con, long long operation, long long rowID, std::string_view role,
                          long long lastID);
std::string QueryPatienten(Connection& con, long long operation, long long rowID, std::string_view role,
                           long long lastID);
// "[{"UNIQUE_ID":...}]" of the row with that ID, "[]" without one. The
// table must be one of the fixed names of this module (kUniqueIDTables);
// another name raises.
std::string QueryUniqueIDJSON(Connection& con, std::string_view table, long long rowID);
// The logged events (ID, TELEGRAMM) of the role whose kind ends in one of
// the selected kinds; "[]" when none is selected. There is no operation in
// the log, so the operation number is not used.
std::string QueryDelUpdates(Connection& con, bool resources, bool damages, bool patients, long long operation,
                            std::string_view role, long long lastID);
std::string QueryEreignisse(Connection& con, long long lastID);
std::string QueryEMDispo(Connection& con, std::string_view rufname, long long operation, long long lastID,
                         std::string_view role);
std::string QueryEMEntz(Connection& con, std::string_view rufname, std::string_view role);
std::string QueryEMBesatzung(Connection& con, std::string_view rufname, std::string_view role);
std::string QueryEMAbschnitt(Connection& con, std::string_view rufname, std::string_view role);
std::string QueryEMBesEa(Connection& con, std::string_view rufname, long long operation, std::string_view role);
std::string QueryFotos(Connection& con, long long operation, long long lastID, long long rowID,
                       std::string_view role);
// The map elements of the API user's own layer, or for "API_Master" every
// element under 75000 bytes of the enabled browser layers, each followed by
// CR LF, the "<vekmap>" wrappers removed in any letter case; "<>" for none.
std::string QueryLagekarte(Connection& con, std::string_view user);

}  // namespace vek
