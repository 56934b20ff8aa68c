// What the writers of inbound records share: the body read into records of
// the target table's columns, the column assignments of generated INSERT
// and UPDATE statements, the user stamp, the last-change rule and the
// look-ups by UNIQUE_ID.
//
// Identifiers in generated statements come only from the target table's
// field list as the database reports it, or from the writer's constants,
// and stand in backticks; every value is a bound parameter. A member that
// came as JSON null binds SQL NULL.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_query.h"
#include "core/db_value.h"
#include "core/json_record.h"

namespace vek {

class Connection;

// The tables inbound records are written to; never a name from a request.
enum class InboundTable {
  kEinsaetze,
  kRueckmeldungen,
  kEinsatzverlauf,
  kMassnahmen,
  kEinsatzabschnitte,
  kRessourcenEinsatz,
  kEaSchaeden,
  kPatienten,
  kEinsatzFotos,
};
std::string_view InboundTableName(InboundTable table);

// A refusal of a writer (its message is logged by the endpoint).
class InboundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends one record per element of the JSON array in the body, holding the
// members named exactly (letter case included) as the columns of the table,
// and on every table but einsaetze also EINSATZ_UNIQUE_ID,
// PARENT_UNIQUE_ID and ABSCHNITT_UNIQUE_ID. Raises InboundError "Fehler beim
// Verarbeiten einer JSON: " + the reason; the list then holds nothing new.
void LoadInboundRecords(Query& query, std::string_view body, JsonRecordList& records,
                        InboundTable table);

// The records of the body one at a time, each handed to onRecord as soon as
// it is read: a large body is never held as records or as a document beside
// its text. The same failures; a fault found further on in the body comes
// after the records before it were handed over, so the writer runs inside
// the body's transaction. What onRecord raises passes on unchanged.
//
// The table's field list is probed once and then kept per server, database
// and table for the process (not a statement per body). It is probed again
// when a body carries a member the kept list does not know (a column added
// since; names of no column are remembered, up to 64 per table) and when a
// statement of onRecord fails naming an unknown column (IsChangedTableError:
// a column dropped or renamed). When the list read then differs, the body
// is given up as a TransactionConflict: its transaction runs again on the
// new list (RunTransaction). A column that only changed its type is not
// noticed.
void ForEachInboundRecord(Query& query, std::string_view body, InboundTable table,
                          const std::function<void(JsonRecord& record)>& onRecord);

// True for the failure of a statement naming a column its table does not
// have (any longer).
bool IsChangedTableError(const DbError& error);

// The same probe for another table of the writers (a name of their own
// constants, never one from a request): with references, the three
// reference members beside its columns.
void ProbeInboundRecords(Query& query, std::string_view body, JsonRecordList& records,
                         std::string_view tableName, bool withReferences);

// A generated statement: its text with a bare "?" marker per value and the
// values in order, run with Run or Open (Query::SetSQLPositional): no text
// of a record ever passes the named-parameter reader.
class InboundStatement {
 public:
  explicit InboundStatement(std::string head) : sql_(std::move(head)) {}
  // Appends the text as it is (constants of the writer only).
  InboundStatement& Text(std::string_view text);
  // Appends a parameter marker bound to the value.
  InboundStatement& Value(DbValue value);
  // "`name`=?" for every member in the record's order, separated by
  // ","; NULL for a member marked null, the text otherwise. False (nothing
  // appended) for an empty record.
  bool Assignments(const JsonRecord& record);

  const std::string& sql() const { return sql_; }
  const std::vector<DbValue>& values() const { return values_; }

  void Run(Query& query) const;   // executes
  void Open(Query& query) const;  // opens its result

 private:
  std::string sql_;
  std::vector<DbValue> values_;
};

// The user stamp into the column by the name mode: 0 the first 20
// characters of the user; 1 nothing; 2 the first 20 characters of user +
// separator + the record's own value (empty when absent or null); any other
// mode the empty text. Nothing for an empty user.
void StampUser(JsonRecord& record, const std::string& column, std::string_view user, int nameModus,
               std::string_view separator);
// The same with the interface's published NameModus and NameTrennzeichen.
void StampUser(JsonRecord& record, const std::string& column, std::string_view user);

// The last-change rule for an UPDATE of a record that carries LASTCHANGE:
// " AND TIMESTAMPDIFF(SECOND, `LASTCHANGE`, <record's value>) > -30", so a
// stored change 30 seconds or more newer (or a stored NULL) is kept.
// Nothing without the member.
void AddLastChangeRule(InboundStatement& statement, const JsonRecord& record);

// The member's text when present, not null and not empty; else empty.
std::string MemberText(const JsonRecord& record, const std::string& name);

// The operation number (einsaetze) or the row's ID of the row with that
// UNIQUE_ID; 0 when there is none (or its key is NULL or not above 0).
long long IDFromUniqueID(Connection& con, std::string_view uniqueId, InboundTable table);
// The operation of the record's EINSATZ_UNIQUE_ID when it exists and is not
// closed.
bool EinsatzOfRecord(Connection& con, const JsonRecord& record, long long& operation);
// The key (ID, or the operation number of einsaetze) of the first row of
// the table that carries the record's UNIQUE_ID, 0 when none does: the
// exclusive look-up with the key's claim of api/uniqueidlock.h, so the
// caller may insert the row when this gives 0 (the row, its place and the
// claim stay locked until the commit of the caller's transaction). Raises
// InboundError "UNIQUE_ID fehlt, daher kann der Eintrag nicht zugewiesen
// werden" without the member.
long long StoredRowOfRecord(Connection& con, const JsonRecord& record, std::string_view table,
                            std::string_view keyColumn = "ID");
// The option's WERT; the default when missing or empty.
std::string OptionValue(Query& query, std::string_view name, std::string_view def);

}  // namespace vek
