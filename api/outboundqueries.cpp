/*
 * Turns stored operation data into the texts the GET endpoints return. Most queries assemble a
 * base statement, often through Records or WithRufname, and pass it to RunOutboundQuery, which
 * appends the conditions, binds the values and lets JsonRows write the rows. The aliases are the
 * contract between them: e is the operation, d the table whose ID is compared, m the unit, and a
 * base must end inside a WHERE condition so that " AND ..." can follow. QueryENRFromUUID,
 * QueryUniqueIDJSON and QueryLagekarte run their own statements and shape their results
 * themselves.
 */
#include "api/outboundqueries.h"

#include <stdexcept>

#include "core/db_helpers.h"
#include "core/json.h"
#include "core/json_record.h"
#include "platform/text.h"

namespace vek {

namespace {

// "open": the operation is not closed (an operation without a status is open).
constexpr std::string_view kOpen = " WHERE COALESCE(e.STATUS, '') <> 'Geschlossen'";

// Statements whose rows carry their own key and join only by primary keys
// select without DISTINCT: their rows are distinct anyway, and a DISTINCT
// that the server answers through a temporary table (as it does with the
// release condition) reports the key column without its auto-increment
// flag, so that the key would come as a number to one role and as a string
// to "*". Statements without a key column keep DISTINCT.
//
// A record table (alias d) of open operations; the section of a row (alias
// a or p, joined by the caller) comes after the operation's UNIQUE_ID.
std::string Records(std::string_view columns, std::string_view table, std::string_view joins = {},
                    std::string_view after = {}) {
  // Columns "d.ID" of "massnahmen" give "SELECT d.ID, e.UNIQUE_ID AS EINSATZ_UNIQUE_ID FROM
  // massnahmen d JOIN einsaetze e ON ... WHERE COALESCE(...) <> 'Geschlossen'". The joins must
  // stand before kOpen, because that opens the WHERE clause.
  std::string sql = "SELECT ";
  sql += columns;
  sql += ", e.UNIQUE_ID AS EINSATZ_UNIQUE_ID";
  sql += after;
  sql += " FROM ";
  sql += table;
  sql += " d JOIN einsaetze e ON e.EINSATZNUMMER = d.EINSATZNUMMER";
  sql += joins;
  sql += kOpen;
  return sql;
}

// Only valid together with a join that defines the alias a. The callers use a LEFT JOIN, so a row
// without a section stays in the answer with a NULL here.
constexpr std::string_view kSection = ", a.UNIQUE_ID AS ABSCHNITT_UNIQUE_ID";

// The rows as they come from the server (read one at a time), written
// into the answer one after the other.
std::string JsonRows(Query& q) {
  std::string out = "[";
  for (; !q.Eof(); q.Next()) {
    MakeRoomForRows(out);
    // The opening bracket is one character, so a longer text means an object was already written
    // and a comma is due.
    if (out.size() > 1) out += ',';
    const std::size_t at = out.size();
    AppendRecordJSON(q, out);
    // A record that added no text still becomes an empty object; otherwise the commas would stand
    // without a value between them and the array would not be valid JSON.
    if (out.size() == at) out += "{}";
  }
  out += ']';
  return out;
}

// The units of open operations (alias m for the unit).
constexpr std::string_view kUnitsOfOpen = " FROM einsatzmittel m JOIN einsaetze e ON e.EINSATZNUMMER = m.EINSATZ";

// Has neither a leading nor a trailing comma: one user continues with " FROM", the other with a
// further column.
constexpr std::string_view kCrew =
    "m.PERSONAL, m.BESATZUNG_1, m.BESATZUNG_2, m.BESATZUNG_3, m.BESATZUNG_GES, m.BESATZUNG_PA, m.AUFTRAG";

// A base statement with the call-sign condition when a call sign is given.
std::string WithRufname(std::string base, std::string_view rufname, OutboundParams& params,
                        std::string_view column = "m.RUFNAME") {
  // The placeholder and its value are added together, so params never holds a name the statement
  // lacks. An empty call sign leaves the base unrestricted.
  if (!rufname.empty()) {
    base += " AND ";
    base += column;
    base += " = :rufname";
    params.emplace_back("rufname", DbValue(rufname));
  }
  return base;
}

}  // namespace

std::string RunOutboundQuery(Connection& con, std::string_view base, long long lastID,
                             bool lastIdCountsOperations, long long operation, std::string_view role,
                             bool latestOnly, long long rowID, const OutboundParams& extra) {
  std::string sql(base);
  // An EXISTS instead of a join: an operation released to the role by several rows still yields
  // each result row once. It refers to alias e, so a base without the operation table has to be
  // run with the role "*".
  if (role != "*")
    sql += " AND EXISTS (SELECT ID from einsatz_freigabe ef WHERE ef.einsatznummer=e.EINSATZNUMMER AND "
           "ef.BENUTZERROLLE=:ort)";
  if (operation != 0) sql += " AND e.einsatznummer = :enummer";
  // The comparison is strict: a caller that passes 40 gets rows from 41 on, not 40 again. The base
  // must have the alias that the flag selects.
  if (lastID != 0) sql += lastIdCountsOperations ? " AND e.Einsatznummer > :lastID" : " AND d.ID > :lastID";
  if (rowID != 0) sql += " AND d.ID = :ID";
  // The test looks for the bare text anywhere in the base, so an alias such as "m.ZEITSTEMPEL AS
  // LASTCHANGE" counts as well, and the server then sorts by that alias.
  if (latestOnly)
    sql += base.find("LASTCHANGE") != std::string_view::npos ? " Order by LASTCHANGE DESC LIMIT 1"
                                                              : " Order by ID DESC LIMIT 1";
  auto q = NewQuery(con);
  q->SetSQL(sql);
  // Each value is bound under the same test that added its condition above. The two groups must
  // change together, or a placeholder would lack its value or a value its placeholder.
  if (role != "*") q->SetParam("ort", DbValue(role));
  if (operation != 0) q->SetParam("enummer", DbValue(operation));
  if (lastID != 0) q->SetParam("lastID", DbValue(lastID));
  if (rowID != 0) q->SetParam("ID", DbValue(rowID));
  for (const auto& [name, value] : extra) q->SetParam(name, value);
  q->SetStreaming(true);
  q->SetPrepared(true);
  q->Open();
  return JsonRows(*q);
}

std::unique_ptr<Query> OpenOutboundRows(Connection& con, std::string_view sql, const std::vector<DbValue>& values) {
  auto q = NewQuery(con);
  q->SetSQL(sql);
  q->SetParamList(values);
  q->SetStreaming(true);
  q->SetPrepared(true);
  q->Open();
  return q;
}

std::string QueryEinsaetze(Connection& con, bool withStatus, long long operation, std::string_view role,
                           long long lastID) {
  std::string sql = "SELECT e.EINSATZNUMMER, ";
  // The flag adds two groups of columns, the status here and the Z fields further down; without it
  // neither appears in the JSON objects.
  if (withStatus) sql += "e.STATUS, ";
  sql +=
      "e.PRIORITAET, e.EROEFF, e.EROEFF_BENUTZER, e.EXTERNAL_ID, e.INTERNE_NUMMER, e.EINSATZART, e.STICHWORT, "
      "e.STICHWORT_KLARTEXT, e.SCHLAGWORT, e.MELDUNG, e.BEMERKUNG, e.ORT, e.ORTSTEIL, e.UNIQUE_ID, e.STRASSE, "
      "e.HAUSNUMMER, e.OBJEKTNAME, e.STATION, e.PLZ, e.KOORDX, e.KOORDY, e.UWPRIO, e.UWDAUER, e.UWTECHNIK, "
      "e.UWKOMMENTAR, e.MELDENDER, e.MELDEWEG_TELEFON, e.SONDERSIGNAL, ";
  if (withStatus) sql += "e.ZORT, e.ZORTSTEIL, e.ZPLZ, e.ZSTRASSE, e.ZHAUSNUMMER, e.ZOBJEKTNAME, e.ZSTATION, ";
  sql += "e.LASTCHANGE, e.LASTCHANGE_USER FROM einsaetze e";
  sql += kOpen;
  // The base has only alias e, so lastID has to be compared with the operation number, not with
  // d.ID.
  return RunOutboundQuery(con, sql, lastID, true, operation, role, false, 0);
}

std::string QueryENRFromUUID(Connection& con, std::string_view uuid, std::string_view role) {
  // Does not go through RunOutboundQuery because one bare value is wanted, so the release
  // condition is repeated here. An operation that is not released gives the same empty string as
  // an unknown UNIQUE_ID.
  std::string sql = "SELECT EINSATZNUMMER from einsaetze e where e.UNIQUE_ID=:uuid";
  if (role != "*")
    sql += " AND EXISTS (SELECT ID from einsatz_freigabe ef WHERE ef.einsatznummer=e.EINSATZNUMMER AND "
           "ef.BENUTZERROLLE=:ort)";
  auto q = NewQuery(con);
  q->SetSQL(sql);
  q->SetParam("uuid", DbValue(uuid));
  if (role != "*") q->SetParam("ort", DbValue(role));
  q->Open();
  return q->Eof() ? std::string() : q->Field(0).AsString();
}

std::string QueryEinsatzabschluss(Connection& con, long long operation, std::string_view role, long long lastID) {
  // The opposite selection to kOpen: only closed operations. An operation without a status is
  // therefore not reported here but counts as open in the other queries.
  return RunOutboundQuery(con,
                          "SELECT e.EINSATZNUMMER, e.STATUS, e.ENDE, e.ENDE_BENUTZER, e.UNIQUE_ID, "
                          "e.LASTCHANGE FROM einsaetze e WHERE e.STATUS = 'Geschlossen'",
                          lastID, true, operation, role, false, 0);
}

std::string QueryRueckmeldungen(Connection& con, long long operation, std::string_view role, long long lastID) {
  return RunOutboundQuery(con,
                          Records("d.ID, d.UNIQUE_ID, d.MELDENDER, d.MELDEWEG, d.MELDUNG, d.ADD_TIME, "
                                  "d.ADD_USER, d.CHECKSUM, d.VEKCUSER, d.VEKCID",
                                  "rueckmeldungen"),
                          lastID, false, operation, role, false, 0);
}

std::string QueryEinsatzverlauf(Connection& con, long long operation, std::string_view role, long long lastID) {
  // COALESCE keeps the entries whose TYP is NULL; a plain "<> 'Foto'" would be NULL for them and
  // drop them.
  return RunOutboundQuery(con,
                          Records("d.ID, d.ADD_TIMESTAMP, d.ADD_USER, d.VERLAUFID, d.UNIQUE_ID, d.TYP, d.VON, "
                                  "d.AN, d.EINTRAG, d.AUFTRAG, d.ABSCHNITT, d.CHECKSUM, d.VEKCUSER, d.VEKCID",
                                  "einsatzverlauf") +
                              " AND COALESCE(d.TYP, '') <> 'Foto'",
                          lastID, false, operation, role, false, 0);
}

std::string QueryAbschnitte(Connection& con, long long sectionID, long long operation, std::string_view role,
                            long long lastID) {
  // The table is joined to itself as p to give the parent's UNIQUE_ID instead of its internal ID;
  // the LEFT JOIN keeps sections without a parent. The section ID goes in as rowID, so 0 means all
  // sections.
  return RunOutboundQuery(con,
                          Records("d.ID, d.UNIQUE_ID, d.BEZEICHNUNG, d.EAL, d.KANAL, d.RUFNAME, d.ZUSATZ, "
                                  "d.KOORDX, d.KOORDY, d.BEREICH, d.NUMMER, d.VEKCUSER, d.VEKCID, "
                                  "d.TAKTZEICHEN, d.LASTCHANGE_USER",
                                  "einsatzabschnitte", " LEFT JOIN einsatzabschnitte p ON p.ID = d.PARENT",
                                  ", p.UNIQUE_ID AS PARENT_UNIQUE_ID"),
                          lastID, false, operation, role, false, sectionID);
}

std::string QueryMassnahmen(Connection& con, long long operation, std::string_view role, long long lastID) {
  return RunOutboundQuery(con,
                          Records("d.ID, d.ADD_TIME, d.ADD_USER, d.EINTRAG, d.TYP, d.STATUS, d.CHECKSUM, "
                                  "d.VEKCUSER, d.VEKCID, d.UNIQUE_ID",
                                  "massnahmen"),
                          lastID, false, operation, role, false, 0);
}

std::string QueryRessourcen(Connection& con, long long operation, long long rowID, std::string_view role,
                            long long lastID) {
  // A rowID other than 0 narrows the answer to that one resource, but the open state, the release
  // and lastID still apply, so the array can be empty although the row exists.
  return RunOutboundQuery(con,
                          Records("d.ID, d.TYP, d.BEZEICHNUNG, d.ANZAHL, d.LASTCHANGE, d.UNIQUE_ID",
                                  "ressourcen_einsatz", " LEFT JOIN einsatzabschnitte a ON a.ID = d.ABSCHNITT_ID",
                                  kSection),
                          lastID, false, operation, role, false, rowID);
}

std::string QuerySchaeden(Connection& con, long long operation, long long rowID, std::string_view role,
                          long long lastID) {
  // The section is referenced by EA_ID in this table, not by ABSCHNITT_ID as for resources and
  // patients.
  return RunOutboundQuery(con,
                          Records("d.ID, d.BESCHREIBUNG, d.ANZAHL, d.FRAGLICH, d.TAKTZEICHEN, d.UNIQUE_ID",
                                  "ea_schaeden", " LEFT JOIN einsatzabschnitte a ON a.ID = d.EA_ID", kSection),
                          lastID, false, operation, role, false, rowID);
}

std::string QueryPatienten(Connection& con, long long operation, long long rowID, std::string_view role,
                           long long lastID) {
  return RunOutboundQuery(
      con,
      Records("d.ID, d.NAME, d.VORNAME, d.GESCHLECHT, d.GEBDATUM, d.EM, d.EM2, d.PATNUMMER, d.KOMMENTAR, "
              "d.ADDTIME, d.TRANSPORTANFORDERUNG, d.TRANSPORTART, d.VERLETZUNG, d.NOTARZT, d.ISOLIERT, d.RMI, "
              "d.PAT_ALTER, d.RMC, d.ZIELORT, d.BEH_PRIO, d.SICHTUNGSKATEGORIE, d.MASSNAHMEN, d.LASTCHANGE, "
              "d.TAGS, d.UNIQUE_ID",
              "patienten", " LEFT JOIN einsatzabschnitte a ON a.ID = d.ABSCHNITT_ID",
                                  kSection),
      lastID, false, operation, role, false, rowID);
}

std::string QueryUniqueIDJSON(Connection& con, std::string_view table, long long rowID) {
  static constexpr std::string_view kTables[] = {"ea_schaeden", "ressourcen_einsatz", "patienten"};
  bool known = false;
  // A table name cannot be bound as a parameter and is joined into the text below, so only these
  // exact spellings pass.
  for (std::string_view t : kTables) known = known || t == table;
  if (!known) throw std::invalid_argument("Keine Tabelle für UNIQUE_ID: " + std::string(table));
  auto q = OpenQuery(con, "SELECT UNIQUE_ID FROM " + std::string(table) + " WHERE ID=:param1",
                     {DbValue(rowID)});
  if (q->Eof()) return "[]";
  return "[{" + JSONPairString("UNIQUE_ID", q->Field(0).AsString()) + "}]";
}

std::string QueryDelUpdates(Connection& con, bool resources, bool damages, bool patients, long long /*operation*/,
                            std::string_view role, long long lastID) {
  std::string kinds;
  // Resources and patients selected, for example, give "d.ART LIKE '%RESSOURCE' OR d.ART LIKE
  // '%PAT'". The patterns are constants, so nothing from the caller enters the text.
  for (const auto& [on, pattern] : {std::pair{resources, "'%RESSOURCE'"}, std::pair{damages, "'%SCHADEN'"},
                                    std::pair{patients, "'%PAT'"}}) {
    if (!on) continue;
    if (!kinds.empty()) kinds += " OR ";
    kinds += "d.ART LIKE ";
    kinds += pattern;
  }
  if (kinds.empty()) return "[]";
  // The brackets around the kinds matter: AND binds more tightly than OR, so without them the role
  // and lastID conditions would apply to only some of the kinds.
  const std::string base =
      "SELECT d.ID, d.TELEGRAMM FROM api_telegramm_logger d WHERE d.BENUTZERROLLE = :rolle AND (" +
      kinds + ")";
  // The role is matched against the log's own column through the extra value. The builder gets "*"
  // because its release condition needs alias e, which this statement does not have.
  return RunOutboundQuery(con, base, lastID, false, 0, "*", false, 0, {{"rolle", DbValue(role)}});
}

std::string QueryEreignisse(Connection& con, long long lastID) {
  // Only events that have not ended yet by the database server's clock; one with a NULL in ENDE is
  // left out, since the comparison is then NULL.
  return RunOutboundQuery(con, "SELECT d.* FROM ereignisse d WHERE TIMEDIFF(d.ENDE, NOW()) > 0", lastID,
                          false, 0, "*", false, 0);
}

std::string QueryEMDispo(Connection& con, std::string_view rufname, long long operation, long long lastID,
                         std::string_view role) {
  OutboundParams params;
  // The EXISTS condition leaves out dispatch rows whose unit is no longer assigned to that
  // operation. DISPONIERT is renamed to LASTCHANGE, which makes it the sort key when only the
  // latest row is wanted.
  const std::string base = WithRufname(
      "SELECT d.ID, d.RUFNAME, d.DISPONIERT AS LASTCHANGE, e.UNIQUE_ID AS EINSATZ_UNIQUE_ID "
      "FROM em_einsaetze d JOIN einsaetze e ON e.EINSATZNUMMER = d.EINSATZNUMMER" +
          std::string(kOpen) +
          " AND EXISTS (SELECT 1 FROM einsatzmittel m WHERE m.RUFNAME = d.RUFNAME AND m.EINSATZ = d.EINSATZNUMMER)",
      rufname, params, "d.RUFNAME");
  // With a call sign the answer is at most the unit's latest dispatch, and neither operation nor
  // lastID is applied; only without one do both limit the list.
  if (!rufname.empty()) return RunOutboundQuery(con, base, 0, false, 0, role, true, 0, params);
  return RunOutboundQuery(con, base, lastID, false, operation, role, false, 0, params);
}

std::string QueryEMEntz(Connection& con, std::string_view rufname, std::string_view /*role*/) {
  OutboundParams params;
  // "WHERE 1=1" changes nothing in the result; it gives the call-sign condition a WHERE clause to
  // attach its " AND " to.
  const std::string base = WithRufname(
      "SELECT DISTINCT m.RUFNAME, m.ZEITSTEMPEL AS LASTCHANGE FROM einsatzmittel m WHERE 1=1", rufname, params);
  // No operation table: every caller gets the same rows.
  return RunOutboundQuery(con, base, 0, false, 0, "*", false, 0, params);
}

std::string QueryEMBesatzung(Connection& con, std::string_view rufname, std::string_view role) {
  OutboundParams params;
  const std::string base = WithRufname("SELECT DISTINCT m.RUFNAME, m.ZEITSTEMPEL AS LASTCHANGE, " +
                                           std::string(kCrew) + std::string(kUnitsOfOpen) + std::string(kOpen),
                                       rufname, params);
  // The unit statements have no alias d, so lastID and rowID must stay 0 here; a condition on d.ID
  // would make the server refuse the statement.
  return RunOutboundQuery(con, base, 0, false, 0, role, false, 0, params);
}

std::string QueryEMAbschnitt(Connection& con, std::string_view rufname, std::string_view role) {
  OutboundParams params;
  // The LEFT JOIN keeps a unit without a section, with a NULL as ABSCHNITT_UNIQUE_ID. Through the
  // alias LASTCHANGE the latest-row order follows ABSCHNITTZEITSTEMPEL, not ZEITSTEMPEL.
  const std::string base = WithRufname(
      "SELECT DISTINCT m.RUFNAME, m.ABSCHNITTZEITSTEMPEL AS LASTCHANGE, a.UNIQUE_ID AS ABSCHNITT_UNIQUE_ID" +
          std::string(kUnitsOfOpen) + " LEFT JOIN einsatzabschnitte a ON a.ID = m.ABSCHNITT" + std::string(kOpen),
      rufname, params);
  return RunOutboundQuery(con, base, 0, false, 0, role, true, 0, params);
}

std::string QueryEMBesEa(Connection& con, std::string_view rufname, long long operation, std::string_view role) {
  OutboundParams params;
  // GREATEST is NULL as soon as one argument is, so each time stamp falls back to the other. With
  // ZEITSTEMPEL 10:00 and no ABSCHNITTZEITSTEMPEL both arguments are 10:00; only two missing
  // stamps give NULL.
  const std::string base = WithRufname(
      "SELECT DISTINCT m.RUFNAME, GREATEST(COALESCE(m.ZEITSTEMPEL, m.ABSCHNITTZEITSTEMPEL), "
      "COALESCE(m.ABSCHNITTZEITSTEMPEL, m.ZEITSTEMPEL)) AS LASTCHANGE, " +
          std::string(kCrew) + ", a.UNIQUE_ID AS ABSCHNITT_UNIQUE_ID" + std::string(kUnitsOfOpen) +
          " LEFT JOIN einsatzabschnitte a ON a.ID = m.ABSCHNITT" + std::string(kOpen),
      rufname, params);
  return RunOutboundQuery(con, base, 0, false, operation, role, false, 0, params);
}

std::string QueryFotos(Connection& con, long long operation, long long lastID, long long rowID,
                       std::string_view role) {
  // TO_BASE64 turns the image bytes into plain text that a JSON string can carry; the alias keeps
  // the member name JPG.
  return RunOutboundQuery(con,
                          Records("d.ID, d.UNIQUE_ID, d.FILENAME, TO_BASE64(d.JPG) AS JPG, d.KOORDX, d.KOORDY, "
                                  "d.ADD_TIMESTAMP, d.ADD_USER",
                                  "einsatz_fotos"),
                          lastID, false, operation, role, false, rowID);
}

std::string QueryLagekarte(Connection& con, std::string_view user) {
  std::unique_ptr<Query> q;
  // The name is compared exactly; any other spelling takes the branch for a user's own layer. The
  // size limit skips single elements, so the smaller ones of the same layer are still delivered.
  if (user == "API_Master") {
    q = OpenOutboundRows(con,
                         "SELECT l.DATEN FROM map_lagekarte l JOIN map_userlayer u ON u.LAYERID = l.LAYERID "
                         "WHERE u.LAGEKARTE = 1 AND u.ENABLED = 1 AND LENGTH(l.DATEN) < 75000 ORDER BY l.ID");
  } else {
    q = OpenOutboundRows(con,
                         "SELECT l.DATEN FROM map_lagekarte l JOIN map_userlayer u ON u.LAYERID = l.LAYERID "
                         "WHERE u.LAYERNAME = :param1 ORDER BY l.ID",
                         {DbValue("Lagekarte_" + std::string(user) + " (VEKsync)")});
  }
  // The same marker that SaveLagekarteLayer takes as the order to delete a layer, here the sign
  // that there is none.
  if (q->Eof()) return "<>";
  // Each element followed by CR LF, its wrappers cut out as it is read (a
  // wrapper never reaches over the CR LF between two elements).
  std::string out;
  // One buffer for all rows, cleared for each, so that only a single element is held beside the
  // growing answer.
  std::string element;
  for (; !q->Eof(); q->Next()) {
    element.clear();
    q->Field(0).AppendString(element);
    element += "\r\n";
    // Either a whole wrapper is skipped or one character is copied. For "<vekmap><a/></vekmap>" i
    // jumps by 8, "<a/>" is copied, i jumps by 9, and the CR LF follows. Other tags pass through
    // unchanged.
    for (std::size_t i = 0; i < element.size();) {
      if (element[i] == '<') {
        const std::string_view rest = std::string_view(element).substr(i);
        bool cut = false;
        for (std::string_view tag : {std::string_view("<vekmap>"), std::string_view("</vekmap>")})
          if (rest.size() >= tag.size() && text::SameTextAscii(rest.substr(0, tag.size()), tag)) {
            i += tag.size();
            cut = true;
            break;
          }
        // Goes back to the loop without copying, so a wrapper directly behind the one just cut is
        // recognised too.
        if (cut) continue;
      }
      out += element[i++];
    }
  }
  return out;
}

}  // namespace vek
