// The one exclusive assignment of a unit to an operation, for every road
// that dispatches: the browser (EMZuTeilen), the automatic tasks' DispoEM,
// the data-exchange interface and the imports.
//
// On the caller's connection, in one short transaction: the unit row is
// bound only while it is free (UPDATE ... WHERE RUFNAME = :cs AND EINSATZ IS
// NULL; its affected-row count decides), then its new EM_EINSAETZE row is
// inserted, then the transaction is committed. Of two requests that assign
// the same unit at the same moment exactly one wins; the other writes
// nothing. The row lock of the update decides; on a multi-primary cluster
// the losing node's commit fails its certification, and the transaction
// (RunTransaction) is tried again until it sees the winner's binding. Called
// inside a transaction of its caller it is part of that one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vek {

class Connection;

struct UnitAssignment {
  std::string rufname;     // the unit's call sign as stored
  long long einsatznummer = 0;
  // The column of the new row that takes the unit's ZEITSTEMPEL: "STATUS1",
  // "STATUS2" (statusrules::DispatchStampColumn) or empty for none.
  std::string stampColumn;
};

// Binds the unit (EINSATZ and EINSATZNUMMER = the operation; ABSCHNITT,
// AUFTRAG and VORDISPONIERT NULL; ABSCHNITTZEITSTEMPEL now; STATUS stays)
// and inserts its assignment row (RUFNAME, EINSATZNUMMER, the stamp, the
// crew BESATZUNG_1..3, BESATZUNG_GES and PERSONAL copied from the unit).
// The new row's ID; nothing when the unit is not free (or has no row) or the
// operation is closed ("Geschlossen"), and then nothing is written. The
// operation's row is read with a shared lock in the same transaction, so a
// close and a binding never both win. Raises on a database failure (nothing written).
std::optional<long long> AssignUnit(Connection& con, const UnitAssignment& assignment);

// The unit row a dispatching road decides on.
struct UnitRow {
  std::string rufname;  // the call sign as stored
  std::string status, einsatz, einsatznummer;
  bool hasTime = false;  // ZEITSTEMPEL is set
};

// The unit of that call sign (the lookup ignores letter case); nothing when
// there is none.
std::optional<UnitRow> ReadUnitRow(Connection& con, std::string_view rufname);

// The operation's STATUS; empty when there is no such operation.
std::string OperationStatus(Connection& con, long long number);

// A dispatched unit's previous operation: the unit's other EM_EINSAETZE rows
// of it (all but newRow) get AKTIV 0, and when no active row is left there
// the operation becomes "Beendet". An operation already "Beendet" is left as
// it is; with releaseRowsOfEndedOperation (the automatic tasks' dispatch)
// the unit's rows there end all the same. A closed operation ("Geschlossen")
// keeps its status; the unit's rows there end. Gives "EINSATZ|UPDATE|" + previous
// when the operation ended, else empty.
std::string EndPreviousOperation(Connection& con, std::string_view rufname, long long previous, long long newRow,
                                 bool releaseRowsOfEndedOperation);

}  // namespace vek
