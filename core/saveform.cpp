/*
 * Turns the field lines of a request into an INSERT or UPDATE. ShapeOf reads the table's columns,
 * Assignments matches the lines against them, and PrepareInsert or SaveUpdateRows builds the
 * statement with quoted column names and bound values. Inserts through SaveInsert into the
 * journal-like tables also get the session's author and a checksum. Saveform drives this from the
 * section of saveform.ini named by the request's action, then shows the target site and sends a
 * telegram if one is configured. The save functions report failure by exception, which Saveform
 * turns into a log entry and a message on the page.
 */
#include "core/saveform.h"

#include <exception>
#include <memory>
#include <string>

#include "core/db_helpers.h"
#include "core/db_pool.h"
#include "core/db_query.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/sitedispatch.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "core/webcontext.h"
#include "platform/germanformat.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/urlencoded.h"

namespace vek {

namespace {

// A column of the statement with the value bound to it.
struct Assignment {
  std::string column;  // the table's spelling
  DbValue value;
};

// The journal-like tables: which columns hold the author, the entry and
// the time the row was added, and the author's command function where the
// table keeps it (the watch book: each collection point reads its own).
struct ChecksumColumns {
  std::string_view user;
  std::string_view entry;
  std::string_view added;
  // Stays empty for a table without such a column; the users of this struct test for that.
  std::string_view function = {};
};

// No value means an ordinary table, which gets neither checksum nor automatic author. Case does
// not matter: "Wachbuch" finds the same entry as "wachbuch".
std::optional<ChecksumColumns> ChecksumFor(std::string_view table) {
  const std::string t = text::AsciiLower(table);
  if (t == "massnahmen") return ChecksumColumns{"ADD_USER", "EINTRAG", "ADD_TIME"};
  if (t == "rueckmeldungen") return ChecksumColumns{"ADD_USER", "MELDUNG", "ADD_TIME"};
  if (t == "wachbuch") return ChecksumColumns{"BENUTZER", "EINTRAG", "ADD_TIMESTAMP", "FUNKTION"};
  return std::nullopt;
}

// The table's columns, and those that lines of a request never set: the
// auto-increment column (a value at its end would make every later insert
// fail) and, in the journal-like tables, the author (when the session names
// one), the add time and the checksum, which are the server's.
struct TableShape {
  std::vector<std::string> columns;
  std::vector<std::string> serverOnly;
};

DbPool* PoolOf(const SaveOptions& options) {
  return options.pool ? options.pool : CurrentWebContext().pool;
}

// The connection a save runs on: the caller's, or one of its own in owned.
Connection& ConnectionOf(const SaveOptions& options, std::unique_ptr<Connection>& owned) {
  // A connection given by the caller stays the caller's, and the save runs inside whatever
  // transaction is open on it. Otherwise the reference lives only as long as owned, which the save
  // functions therefore declare before their query.
  if (options.connection) return *options.connection;
  owned = NewConnection(PoolOf(options));
  return *owned;
}

TableShape ShapeOf(Connection& con, std::string_view table, const SaveOptions& options) {
  if (table.empty()) throw DbError("Keine Tabelle angegeben");
  TableShape shape;
  std::string autoIncrement;
  shape.columns = TableColumns(con, table, &autoIncrement);
  // An empty column list is taken as a missing table, before any SQL is built with the name.
  if (shape.columns.empty()) throw DbError("Tabelle \"" + std::string(table) + "\" nicht gefunden");
  if (!autoIncrement.empty()) shape.serverOnly.push_back(autoIncrement);
  if (auto sum = ChecksumFor(table)) {
    std::vector<std::string_view> names{"CHECKSUM", sum->added};
    // Without a session the server has no author of its own to put in, so a field line for that
    // column is let through.
    if (options.session) names.push_back(sum->user);
    if (options.session && !sum->function.empty()) names.push_back(sum->function);
    for (std::string_view name : names) {
      // A name the table does not have is passed over here; PrepareInsert is stricter and raises
      // when CHECKSUM is missing.
      std::string real = FindTableColumn(shape.columns, name);
      if (!real.empty()) shape.serverOnly.push_back(std::move(real));
    }
  }
  return shape;
}

bool Listed(const std::vector<std::string>& names, std::string_view column) {
  for (const auto& n : names)
    if (text::SameTextAscii(n, column)) return true;
  return false;
}

// Gives the table's own spelling of a column or raises. Names from a request reach the SQL only
// through this lookup, so free text cannot become part of a statement as a column name.
std::string Resolve(const std::vector<std::string>& columns, std::string_view table,
                    std::string_view name) {
  std::string real = FindTableColumn(columns, name);
  if (real.empty())
    throw DbError("Unbekannte Spalte \"" + std::string(name) + "\" in Tabelle \"" +
                  std::string(table) + "\"");
  return real;
}

// Compares without regard to case, because fixed holds the names as the caller spelled them.
bool IsFixed(const SaveOptions& options, std::string_view column) {
  for (const auto& [name, value] : options.fixed)
    if (text::SameTextAscii(name, column)) return true;
  return false;
}

// Refuses an operation number the session may not write to.
void GuardOperation(Connection& con, const WebSession* session, const std::string& number) {
  if (!session) return;
  // The number is wrapped as a parameter text so that the rule for reading requests decides here
  // too. For "4711" the text is "einsatznummer=4711" with a line end; an allowed session gets
  // "4711" back, a refused one an empty string, which differs and raises.
  const std::string checked =
      GetCheckedParamDB("einsatznummer", "einsatznummer=" + number + "\r\n", session, con);
  if (checked != number)
    throw DbError("Keine Berechtigung für den Einsatz \"" + number + "\"");
}

// The assignments of a save: the request's field lines (columns checked,
// fixed and server-only columns left out), then the caller's fixed values.
std::vector<Assignment> Assignments(Connection& con, std::string_view params,
                                    std::string_view table, const TableShape& shape,
                                    const SaveOptions& options, bool restoreLineBreaks) {
  const auto& columns = shape.columns;
  std::vector<Assignment> out;
  for (const FieldLine& line : FieldLines(params)) {
    // Resolved before the skip below, so one unknown column refuses the whole save, whatever the
    // other lines hold.
    const std::string column = Resolve(columns, table, line.column);
    // Such lines are dropped silently, so a form that sends them can still be saved. Dropping the
    // fixed ones also keeps a column from appearing twice once the caller's values are added.
    if (IsFixed(options, column) || Listed(shape.serverOnly, column)) continue;
    // Covers rows of any table that has this column: a limited user cannot file an entry under an
    // operation outside the user's own.
    if (text::SameTextAscii(column, "EINSATZNUMMER")) GuardOperation(con, options.session, line.value);
    if (line.date) {
      auto t = german::ParseDateTime(line.value);
      // A date that cannot be read stops the save instead of storing an empty or partial value.
      if (!t) throw DbError("\"" + line.value + "\" ist kein gültiges Datum und Uhrzeit");
      out.push_back({column, DbValue::DateTime(*t)});
    } else {
      // Inserts pass false and store the text as it came; updates pass true.
      out.push_back({column, DbValue(restoreLineBreaks ? RestoreLineBreaks(line.value) : line.value)});
    }
  }
  // These come last and pass no operation check, so a caller that fixes EINSATZNUMMER must have
  // checked it before. A misspelled name raises like one from the request.
  for (const auto& [name, value] : options.fixed) out.push_back({Resolve(columns, table, name), value});
  return out;
}

// Gives the first text value bound to the column. A missing column or a value of another kind,
// such as a date, gives an empty string, and that is what enters the checksum.
std::string TextOf(const std::vector<Assignment>& list, std::string_view column) {
  for (const auto& a : list)
    if (text::SameTextAscii(a.column, column) && a.value.kind() == DbValue::Kind::Text)
      return a.value.text();
  return {};
}

// Builds and binds the insert; the checksum for the journal-like tables.
std::unique_ptr<Query> PrepareInsert(Connection& con, std::string_view params,
                                     std::string_view table, const SaveOptions& options,
                                     bool withChecksum, std::string_view tail) {
  const TableShape shape = ShapeOf(con, table, options);
  // A copy, because the session's author and function are added to the fixed values below and the
  // caller's options must stay as they are.
  SaveOptions effective = options;
  std::optional<ChecksumColumns> sum = withChecksum ? ChecksumFor(table) : std::nullopt;
  std::string checksumColumn;
  if (sum) {
    // The author is the session's user; the checksum column is the database's.
    const std::string user = options.session ? options.session->Value("benutzer") : std::string();
    // ShapeOf has already barred the author column to request lines when there is a session, so
    // the name enters by way of the fixed values. An author fixed by the caller takes precedence.
    if (!user.empty() && !IsFixed(effective, sum->user)) effective.fixed.emplace_back(sum->user, user);
    // So is the function, when the table keeps one.
    if (options.session && !sum->function.empty() && !IsFixed(effective, sum->function))
      effective.fixed.emplace_back(sum->function, options.session->Value("funktion"));
    checksumColumn = Resolve(shape.columns, table, "CHECKSUM");
  }
  const auto list = Assignments(con, params, table, shape, effective, false);

  // Names and placeholders grow in step, since position ties them together. For the columns A and
  // B with a checksum this gives A, B, CHECKSUM (quoted) and :p1, :p2, SHA2(...).
  std::string names, values;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) {
      names += ',';
      values += ',';
    }
    names += QuoteIdentifier(list[i].column);
    values += ":p" + std::to_string(i + 1);
  }
  if (sum) {
    // The comma is left out when no other column comes before the checksum.
    names += std::string(list.empty() ? "" : ",") + QuoteIdentifier(checksumColumn);
    values += std::string(list.empty() ? "" : ",") + ChecksumExpression("inhalt");
  }
  auto q = NewQuery(con);
  q->SetSQL("INSERT INTO " + QuoteIdentifier(table) + " (" + names + ") VALUES (" + values + ")" +
            std::string(tail));
  for (std::size_t i = 0; i < list.size(); ++i) q->SetParam("p" + std::to_string(i + 1), list[i].value);
  // Author and entry are taken from the final list, so the checksum covers the values that are
  // stored, including an author the caller fixed. The name must match the one given to
  // ChecksumExpression above.
  if (sum) q->SetParam("inhalt", ChecksumInput(TextOf(list, sum->user), ChecksumWord(), TextOf(list, sum->entry)));
  return q;
}

}  // namespace

// Read again for each checksum. Rows already stored keep the hash made with the word in force when
// they were inserted.
std::string ChecksumWord(const IniFile& ini) {
  return ini.ReadString(kChecksumSection, kChecksumKey, kDefaultChecksumWord);
}

std::string ChecksumWord() { return ChecksumWord(CurrentWebContext().Ini()); }

// Takes the parameter's name without the colon: "inhalt" gives SHA2(CONCAT(CURRENT_TIMESTAMP,
// :inhalt), 256). The database puts its own time in front of the text, so the hash is made there
// and not in this program.
std::string ChecksumExpression(std::string_view param) {
  return "SHA2(CONCAT(CURRENT_TIMESTAMP, :" + std::string(param) + "), 256)";
}

// Joined without separators in this fixed order: "meier", "x" and "Alarm" give "meierxAlarm".
// Whoever recomputes a checksum must join the parts the same way.
std::string ChecksumInput(std::string_view user, std::string_view word, std::string_view entry) {
  return std::string(user) + std::string(word) + std::string(entry);
}

// Reads lines of the form field<column>=<value> or fdate<column>=<value> and ignores all others.
// "fieldORT=Ulm" gives column ORT with the value Ulm. The order of the lines is kept and a column
// named twice appears twice.
std::vector<FieldLine> FieldLines(std::string_view params) {
  std::vector<FieldLine> out;
  std::size_t pos = 0;
  while (pos < params.size()) {
    std::size_t end = params.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view line = params.substr(pos, end - pos);
    pos = end;
    // Steps over CR, then LF, so CRLF ends one line and a lone CR or LF does so too.
    if (pos < params.size() && params[pos] == '\r') ++pos;
    if (pos < params.size() && params[pos] == '\n') ++pos;
    const std::size_t eq = line.find('=');
    // The prefix takes five characters, so a first "=" at index 5 or less leaves no column name,
    // as in "field=x". The test also ensures that the line is long enough for the cut below.
    // Further "=" signs belong to the value.
    if (eq == std::string_view::npos || eq <= 5) continue;
    const std::string prefix = text::AsciiLower(line.substr(0, 5));
    if (prefix != "field" && prefix != "fdate") continue;
    out.push_back({std::string(line.substr(5, eq - 5)), std::string(line.substr(eq + 1)), prefix == "fdate"});
  }
  return out;
}

std::string KeyValue(std::string_view params) {
  std::size_t pos = 0;
  while (pos < params.size()) {
    std::size_t end = params.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view line = params.substr(pos, end - pos);
    // Steps over one character only; after CRLF this yields an empty line, which has no "=" and is
    // passed over.
    pos = end + 1;
    const std::size_t eq = line.find('=');
    // The first line with this name decides, even if its value is empty. Its value goes through
    // GetParam as a text of its own, so the key is read the way other parameters are.
    if (eq != std::string_view::npos && text::SameTextAscii(line.substr(0, eq), "keyvalue"))
      return GetParam("keyvalue", "keyvalue=" + std::string(line.substr(eq + 1)) + "\r\n");
  }
  return {};
}

bool SaveInsert(std::string_view params, std::string_view table, const SaveOptions& options) {
  std::unique_ptr<Connection> owned;
  Connection* con = &ConnectionOf(options, owned);
  // Declared after owned and so destroyed before it: the query must not outlive its connection.
  auto q = PrepareInsert(*con, params, table, options, true, "");
  q->ExecSQL();
  // Reached only when the insert went through; a failure leaves as an exception, so false is never
  // returned.
  return true;
}

bool SaveInsert(const http::HttpRequest& request, std::string_view table, const SaveOptions& options) {
  return SaveInsert(request.params(), table, options);
}

std::string SaveInsertReturningID(std::string_view params, std::string_view table,
                                  const SaveOptions& options) {
  std::unique_ptr<Connection> owned;
  Connection* con = &ConnectionOf(options, owned);
  // Asks for no checksum, so neither that nor the session's author is added; a caller that wants
  // an author must fix it. The table needs a column ID.
  auto q = PrepareInsert(*con, params, table, options, false, " RETURNING ID");
  // Opened like a select, because RETURNING makes the insert deliver a row.
  q->Open();
  return q->Field(0).AsString();
}

std::string SaveInsertReturningID(const http::HttpRequest& request, std::string_view table,
                                  const SaveOptions& options) {
  return SaveInsertReturningID(request.params(), table, options);
}

std::uint64_t SaveUpdateRows(std::string_view params, std::string_view table,
                             std::string_view keyColumn, std::string_view extraCondition,
                             const SaveOptions& options) {
  // A key set by the caller wins over the keyvalue line of the request.
  const std::string key = options.keyValue ? *options.keyValue : KeyValue(params);
  // Checked before a connection is taken. An empty key would otherwise address rows whose key
  // column is empty.
  if (keyColumn.empty() || key.empty()) {
    addlogsync("SaveUpdate ohne Schlüssel abgelehnt (" + std::string(table) + ")");
    throw DbError("Speichern ohne Schlüsselwert abgelehnt");
  }
  std::unique_ptr<Connection> owned;
  Connection* con = &ConnectionOf(options, owned);
  const TableShape shape = ShapeOf(*con, table, options);
  const std::string keyReal = Resolve(shape.columns, table, keyColumn);
  // Guards the row being changed, while Assignments guards a new number in the field lines.
  // Together they keep a limited user from changing a foreign operation's row and from giving a
  // row a foreign number.
  if (text::SameTextAscii(keyReal, "EINSATZNUMMER")) GuardOperation(*con, options.session, key);
  // The row is chosen by the key value; a field line of the key column
  // changes it like any other column.
  const auto list = Assignments(*con, params, table, shape, options, true);
  // Happens when the request has no field lines or only server-only ones and nothing is fixed; an
  // UPDATE without assignments is not valid SQL.
  if (list.empty()) throw DbError("Keine Felder zum Speichern");

  // For the columns ORT and STATUS this gives ORT=:p1,STATUS=:p2, with the names quoted.
  std::string set;
  for (std::size_t i = 0; i < list.size(); ++i)
    set += (i ? "," : "") + QuoteIdentifier(list[i].column) + "=:p" + std::to_string(i + 1);
  auto q = NewQuery(*con);
  // The extra condition enters the SQL as written, after the key test, so it must begin with
  // something like AND and must not be built from request text. Its values belong in
  // conditionValues, under names other than keyfield, p1, p2 and so on.
  q->SetSQL("UPDATE " + QuoteIdentifier(table) + " SET " + set + " WHERE " + QuoteIdentifier(keyReal) +
            " = :keyfield " + std::string(extraCondition));
  for (std::size_t i = 0; i < list.size(); ++i) q->SetParam("p" + std::to_string(i + 1), list[i].value);
  q->SetParam("keyfield", key);
  for (const auto& [name, value] : options.conditionValues) q->SetParam(name, value);
  q->ExecSQL();
  return q->RowsAffected();
}

bool SaveUpdate(std::string_view params, std::string_view table, std::string_view keyColumn,
                std::string_view extraCondition, const SaveOptions& options) {
  // The row count is dropped, so true does not prove that a row had this key. Callers that need to
  // know use SaveUpdateRows.
  SaveUpdateRows(params, table, keyColumn, extraCondition, options);
  return true;
}

bool SaveUpdate(const http::HttpRequest& request, std::string_view table, std::string_view keyColumn,
                std::string_view extraCondition, const SaveOptions& options) {
  return SaveUpdate(request.params(), table, keyColumn, extraCondition, options);
}

namespace {

std::string ReplaceKeyfield(std::string telegram, std::string_view key) {
  static constexpr std::string_view kMarker = "{KEYFIELD}";
  const std::string value = TelegramField(key);
  std::size_t pos = 0;
  while ((pos = text::FindNoCase(telegram, kMarker, pos)) != std::string::npos) {
    telegram.replace(pos, kMarker.size(), value);
    // Continues behind the inserted value. Otherwise a key that itself contains the marker would
    // be replaced again without end.
    pos += value.size();
  }
  return telegram;
}

// The target site after a save. A form posted by the browser is sent on to
// the site by a redirect, so that reloading the page shows it again
// instead of posting the entry twice; the site is still the answer's body.
void ShowSaved(const std::string& target, http::HttpRequest& request, http::HttpResponse& response,
               WebSession* session) {
  // Without a target there is no site to send the browser to, so the answer stays an ordinary
  // page.
  if (request.method() == "POST" && !target.empty())
    response.Redirect("service.html?showsite=" + urlencoded::PercentEncode(target) + "&gespeichert=1");
  Showsiteintern(target, kSavedMessage, request, response, session);
}

}  // namespace

// True means that a configured save went through. False covers an inactive or missing section as
// well as a failed save, and in the latter case the target site may already have been written as
// the answer.
bool Saveform(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const auto folder = CurrentWebContext().ProgramFolder();
    // Finds the file whatever the case of its name, which matters on file systems that tell case
    // apart. If none is found, the plain path is used.
    const auto found = paths::ResolveNoCase(folder, "saveform.ini");
    const IniFile ini(found ? *found : folder / "saveform.ini");
    const std::string section = GetRouteParam("action", request);
    bool aktiv = false;
    try {
      // The default 0 makes an action without a section of its own inactive, so nothing is saved
      // for unknown names.
      aktiv = ini.ReadInteger(section, "Aktiv", 0) != 0;
    } catch (const std::exception& e) {
      addlogsync(std::string("Saveform1 (") + e.what() + ")");
      return false;
    }
    if (!aktiv) return false;

    bool result = false;
    const std::string table = ini.ReadString(section, "Table", "");
    const std::string target = ini.ReadString(section, "Target", "");
    SaveOptions options;
    // Without this the save would skip the operation check and record no author.
    options.session = session;
    try {
      // Update and Insert are separate switches: a section with both updates first and then
      // inserts, each on a connection of its own.
      if (ini.ReadInteger(section, "Update", 0) != 0) {
        SaveUpdate(request, table, ini.ReadString(section, "Keyfield", ""),
                   ini.ReadString(section, "Updatezusatz", ""), options);
        ShowSaved(target, request, response, session);
        result = true;
      }
      if (ini.ReadInteger(section, "Insert", 0) != 0) {
        SaveInsert(request, table, options);
        ShowSaved(target, request, response, session);
        result = true;
      }
    } catch (const std::exception& e) {
      addlogsync(std::string("Saveform 2 (") + e.what() + ")");
      // The user sees that nothing was stored, on the form's own page.
      if (!target.empty()) {
        // ShowSaved may already have set a redirect before the failure. Status and Location are
        // put back so that the browser shows the message instead of moving on to the page that
        // reports success.
        response.SetStatus(200);
        response.SetHeader("Location", "");
        Showsiteintern(target, kNotSavedMessage, request, response, session);
      }
    }
    const std::string telegram = ini.ReadString(section, "Telegramm", "");
    // The key is the keyvalue line of the request, so after an insert {KEYFIELD} stands for what
    // the form sent, not for the ID of the new row.
    if (!telegram.empty()) SendTelegram(ReplaceKeyfield(telegram, KeyValue(request.params())));
    return result;
  } catch (const std::exception& e) {
    addlogsync(std::string("Saveform (") + e.what() + ")");
    return false;
  }
}

}  // namespace vek
