// The generic form save: forms whose field names say the column of each
// value ("fieldEINTRAG=Lage ruhig" for the column EINTRAG, "fdateZEIT=..."
// for a date and time), written by the definitions of saveform.ini (one
// section per action word: Aktiv, Update, Insert, Table, Keyfield,
// Updatezusatz, Target, Telegramm; read at every action) or directly by the
// handlers of the actions.
//
// Rules every save follows:
// - Column names from the request must be columns of the table (the list
//   comes from the database); they are quoted, values are bound.
// - Columns that the caller fixes (SaveOptions::fixed) win over field lines
//   of the request for the same column. The update's row is chosen by the
//   key value; a field line of the key column changes it.
// - Request lines never set the table's auto-increment column, nor in the
//   journal-like tables the author (when a session writes), the add time or
//   the checksum: those are the server's.
// - The key value of an update is the caller's, or the value of the
//   request's line named exactly "keyvalue"; an update without a key column
//   or key value is refused (logged, raised), never run against the table.
// - Users of a department or an operation section write only into their
//   own operations (the EINSATZNUMMER values they send, and the key value of
//   an update keyed by EINSATZNUMMER, pass GetCheckedParam).
// - The journal-like tables MASSNAHMEN, RUECKMELDUNGEN and WACHBUCH get a
//   CHECKSUM computed by the database in the insert:
//   SHA2(CONCAT(CURRENT_TIMESTAMP, user + word + entry), 256), where user is
//   the session's user (also stored as the row's author), word the fixed
//   word of the installation and entry the entry text as stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db_value.h"
#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

class Connection;
class DbPool;
class IniFile;

// The fixed word of the checksum: [Pruefsumme] Wort of vekweb.ini, the same
// for every program of the family; default "VEK".
inline constexpr std::string_view kChecksumSection = "Pruefsumme";
inline constexpr std::string_view kChecksumKey = "Wort";
inline constexpr std::string_view kDefaultChecksumWord = "VEK";
std::string ChecksumWord(const IniFile& ini);
// From the vekweb.ini of the current context.
std::string ChecksumWord();
// The SQL expression of the CHECKSUM column in an insert, on the named
// parameter that is bound to ChecksumInput: the one form for every writer.
std::string ChecksumExpression(std::string_view param);
// The text the checksum is taken over (after the database's current timestamp).
std::string ChecksumInput(std::string_view user, std::string_view word, std::string_view entry);

// The answers after a save of saveform.ini. A save posted by the browser is
// answered by a redirect to "service.html?showsite=<Target>&gespeichert=1"
// (the site is the body as well); a failed save shows the site Target with
// the second message.
inline constexpr std::string_view kSavedMessage = "<span class=\"label\">Daten gespeichert.</span>";
inline constexpr std::string_view kNotSavedMessage =
    "<span class=\"label\">Fehler: Die Daten wurden nicht gespeichert.</span>";

struct SaveOptions {
  // The writing session: author of a checksum row, guard of the operation
  // number. Null: no author override, no guard (internal callers).
  const WebSession* session = nullptr;
  // Columns the caller sets; field lines for them are ignored.
  std::vector<std::pair<std::string, DbValue>> fixed;
  // The key value of an update; when set, the request's keyvalue is not read.
  std::optional<std::string> keyValue;
  // Values bound to the named parameters (":name") of an update's extra
  // condition, so a condition on a session value needs no value in its text.
  std::vector<std::pair<std::string, DbValue>> conditionValues;
  // Pool of the save; null: the one of the current context, else "VEK".
  DbPool* pool = nullptr;
  // The caller's connection: the save runs on it (inside the caller's
  // transaction); null: a connection of the pool for the save alone.
  Connection* connection = nullptr;
};

// One field line of a request.
struct FieldLine {
  std::string column;  // as the request names it
  std::string value;   // everything after the first "=", unfiltered
  bool date = false;   // an fdate line
};
// The field lines of a parameter text, in order.
std::vector<FieldLine> FieldLines(std::string_view params);
// The value of the first line named exactly "keyvalue" (case ignored), with
// the word filter of GetParam; "" when there is none.
std::string KeyValue(std::string_view params);

// Inserts one row from the field lines; checksum for the journal-like
// tables. Raises on any failure (nothing is written then).
bool SaveInsert(const http::HttpRequest& request, std::string_view table,
                const SaveOptions& options = {});
bool SaveInsert(std::string_view params, std::string_view table, const SaveOptions& options = {});
// The same insert without a checksum; the new row's ID as text.
std::string SaveInsertReturningID(const http::HttpRequest& request, std::string_view table,
                                  const SaveOptions& options = {});
std::string SaveInsertReturningID(std::string_view params, std::string_view table,
                                  const SaveOptions& options = {});
// Updates the rows whose key column equals the key value, with the extra
// condition (from saveform.ini or the code, never from the request)
// appended as it stands. "~~zeilenumbruch" in texts becomes a line feed.
bool SaveUpdate(const http::HttpRequest& request, std::string_view table,
                std::string_view keyColumn, std::string_view extraCondition,
                const SaveOptions& options = {});
// The same update; the number of rows it changed (a row whose values stay
// as they were does not count).
std::uint64_t SaveUpdateRows(std::string_view params, std::string_view table,
                             std::string_view keyColumn, std::string_view extraCondition,
                             const SaveOptions& options = {});
bool SaveUpdate(std::string_view params, std::string_view table, std::string_view keyColumn,
                std::string_view extraCondition, const SaveOptions& options = {});

// The section of saveform.ini named by the request's action: true when an
// update or insert step of it completed. Its telegram is sent whenever the
// section is active. Never raises (logs "Saveform1 (", "Saveform 2 (",
// "Saveform (").
bool Saveform(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
