/*
 * Prepares the database for claiming UNIQUE_IDs at interface start and reports keys that several
 * rows share. UniqueIDClaimSchema builds both statements from the list of inbound tables;
 * EnsureUniqueIDClaims runs the table statement first and lets its failure through, then hands the
 * view statement to ReportTwins, which creates the view and reads its log lines from it. A failure
 * in that second part is logged and start-up goes on.
 */
#include "api/uniqueidclaims.h"

#include <array>
#include <string_view>

#include "api/inboundrecords.h"
#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/telegramtext.h"
#include "platform/text.h"

namespace vek {

namespace {

constexpr std::string_view kView = "INBOUND_UNIQUE_ID_DOPPELT";

struct KeyedTable {
  std::string_view name;
  std::string_view key;
};

// Every table the interface's writers insert rows of a UNIQUE_ID into.
std::vector<KeyedTable> InboundKeyedTables() {
  std::vector<KeyedTable> tables;
  for (InboundTable t : {InboundTable::kEinsaetze, InboundTable::kRueckmeldungen, InboundTable::kEinsatzverlauf,
                         InboundTable::kMassnahmen, InboundTable::kEinsatzabschnitte,
                         InboundTable::kRessourcenEinsatz, InboundTable::kEaSchaeden, InboundTable::kPatienten,
                         InboundTable::kEinsatzFotos})
    tables.push_back({InboundTableName(t), t == InboundTable::kEinsaetze ? "EINSATZNUMMER" : "ID"});
  tables.push_back({"ereignisse", "ID"});
  return tables;
}

// A stored value as one log line, cut to the given length.
std::string Logged(std::string_view value, std::size_t length) {
  // TelegramField runs before the cut, so the length limit applies to the text that is really
  // logged.
  return text::Utf8Left(TelegramField(value), length);
}

}  // namespace

std::vector<std::string> UniqueIDClaimSchema() {
  std::string view = "CREATE OR REPLACE VIEW `" + std::string(kView) + "` AS ";
  bool first = true;
  // One SELECT per table, joined by UNION ALL, which suffices because TABELLE keeps the tables'
  // rows apart. Rows 4 and 9 of one table sharing a key come out as ANZAHL 2 and ZEILEN "4,9";
  // keys with a single row are left out by the HAVING.
  for (const KeyedTable& t : InboundKeyedTables()) {
    if (!first) view += " UNION ALL ";
    first = false;
    const std::string key = QuoteIdentifier(t.key);
    view += "SELECT '" + std::string(t.name) + "' AS TABELLE, UNIQUE_ID, COUNT(*) AS ANZAHL, GROUP_CONCAT(" + key +
            " ORDER BY " + key + ") AS ZEILEN FROM " + QuoteIdentifier(t.name) +
            " GROUP BY UNIQUE_ID HAVING COUNT(*) > 1";
  }
  // The order is fixed: EnsureUniqueIDClaims picks the table statement by index 0 and the view by
  // index 1.
  return {
      "CREATE TABLE IF NOT EXISTS `INBOUND_UNIQUE_IDS` ("
      " TABELLE VARCHAR(64) CHARACTER SET ascii COLLATE ascii_bin NOT NULL,"
      " UNIQUE_ID CHAR(36) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,"
      " ANZAHL INT UNSIGNED NOT NULL DEFAULT 1,"
      " ZEIT DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,"
      " PRIMARY KEY (TABELLE, UNIQUE_ID)"
      ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci",
      std::move(view),
  };
}

namespace {

void ReportTwins(Connection& con, const std::string& view, std::size_t keyLines) {
  // Replaced on each run, so the view follows the current table list before it is read below.
  ExecuteSQL(con, view);
  // The view has one row per key, so COUNT gives keys and SUM gives rows: two keys held by 2 and 3
  // rows are reported as 2 UNIQUE_IDs and 5 rows.
  auto tables = OpenQuery(con, "SELECT TABELLE, COUNT(*) AS SCHLUESSEL, SUM(ANZAHL) AS ZEILEN FROM `" +
                                   std::string(kView) + "` GROUP BY TABELLE ORDER BY TABELLE");
  for (; !tables->Eof(); tables->Next())
    addlogsync("[WARNUNG] In " + FieldAsStringDef(*tables, "TABELLE", "") + " tragen " +
               FieldAsStringDef(*tables, "SCHLUESSEL", "0") + " UNIQUE_IDs mehr als eine Zeile (" +
               FieldAsStringDef(*tables, "ZEILEN", "0") + " Zeilen); die Schnittstelle schreibt jeweils die erste, "
               "alle stehen in der Sicht " + std::string(kView));
  // Releases the first result before the next query opens on the same connection.
  tables.reset();
  // The limit spans all tables together, in name order, so many twins in an early table can use up
  // the lines of later ones. The summary above is not limited.
  auto keys = OpenQuery(con, "SELECT TABELLE, UNIQUE_ID, ANZAHL, ZEILEN FROM `" + std::string(kView) +
                                 "` ORDER BY TABELLE, UNIQUE_ID LIMIT " + std::to_string(keyLines));
  for (; !keys->Eof(); keys->Next())
    addlogsync("[WARNUNG] " + FieldAsStringDef(*keys, "TABELLE", "") + ": UNIQUE_ID " +
               Logged(FieldAsStringDef(*keys, "UNIQUE_ID", ""), 36) + " in " + FieldAsStringDef(*keys, "ANZAHL", "0") +
               " Zeilen (" + Logged(FieldAsStringDef(*keys, "ZEILEN", ""), 200) + ")");
}

}  // namespace

void EnsureUniqueIDClaims(Connection& con, std::size_t keyLines) {
  const std::vector<std::string> schema = UniqueIDClaimSchema();
  // Outside the try on purpose: claims cannot be written without this table, so its failure goes
  // to the caller.
  ExecuteSQL(con, schema[0]);
  // The report is for the administrator: a database whose tables it cannot
  // read as expected says so and keeps the interface working.
  try {
    ReportTwins(con, schema[1], keyLines);
  } catch (const std::exception& e) {
    addlogsync(std::string("[ERROR] [initAPI] Doppelte UNIQUE_IDs nicht geprüft: ") + e.what());
  }
}

}  // namespace vek
