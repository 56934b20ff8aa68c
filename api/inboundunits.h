// The inbound writers of units (EINSATZMITTEL) and events: the dispatch of
// /api/dispoem, the status, position and receipt a client sends on the
// WebSocket channel, the crew and section records, the events and the
// withdrawal. Each runs on its caller's connection and hands back the
// telegrams it wants sent, each ending in the field "API" where the
// interface marks it (the caller passes every one through MasterTelegram);
// it sends nothing itself.
//
// Refusals of single records are silent (the record is skipped); a failure
// raises and ends the writer at that record; the POST endpoints run the
// writer inside the body's transaction, so nothing of the body stays.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json_record.h"

namespace vek {

class Connection;
class Query;

// The unit tables of these writers; never a name from a request.
enum class UnitTable { kEmEinsaetze, kEinsatzmittel, kEreignisse };

// The records of the body on the table's columns (and the three reference
// names), as LoadInboundRecords reads them: InboundError "Fehler beim
// Verarbeiten einer JSON: " + reason for a body that is not an array of
// objects.
void LoadUnitRecords(Query& query, std::string_view body, JsonRecordList& records, UnitTable table);

// Dispatches each record's RUFNAME (a unit the role may act on,
// RoleMayDispatchUnit) to the operation of its
// EINSATZ_UNIQUE_ID through the exclusive assignment (a unit another
// request binds first is skipped as already assigned), ends the unit's
// previous operation when it was its last unit, runs its standard tasks and
// appends the telegrams: the previous operation's end, the tasks', then
// "UPDATE|EMITTEL|<cs>|DISPO|API", "EINSATZ|UPDATE|<n>|API" and, with
// writeFeedback, the feedback message's "EINSATZ|RUECKM|<n>|API". An
// unknown call sign becomes an outside unit (FREMDFAHRZEUG 1) unless it
// holds "|" or a control character. Role empty: no release check. Gives the
// call signs dispatched (their stored spelling), in body order.
std::vector<std::string> ApplyEMDispo(Connection& con, const std::string& body, std::vector<std::string>& telegrams,
                                      const std::string& user, const std::string& role, bool writeFeedback,
                                      const std::string& feedbackChannel);

// The status of the unit as the browser's status change makes it, with the
// options read now, HISTORY.KANAL "VEKsync" and the stamp's flag 0. Raises
// std::runtime_error for a status that is not one status character; an
// empty or unknown call sign and a suppressed change give nothing.
void ApplyEMStatus(Connection& con, const std::string& rufname, const std::string& status,
                   std::vector<std::string>& telegrams);

// The position message (a JSON object with Rufname, KoordX, KoordY, Zeit):
// KOORDX and KOORDY as the numbers are written, LASTGEOPOS from Zeit in
// Unix seconds (-1 when missing or not whole). "UPDATE|EMGEOPOS|<Rufname>|API";
// empty without Rufname. A coordinate is a JSON number or a string holding
// one ("8.5"); raises for a text that is not an object or a coordinate of
// any other kind.
std::string ApplyEMPosition(Connection& con, const std::string& text);

// The receipt of the operation by the connection's user and role: the
// release row of the role (when there is one) gets QUITTUNG_USER and
// QUITTUNG_TIMESTAMP, and a feedback message with the journal checksum is
// written. Raises std::runtime_error when there is no such operation; false
// (with a log line, nothing written) for an operation not released to the
// role (RoleMayActOnOperation) or closed.
bool ApplyQuittung(Connection& con, const std::string& user, const std::string& role, long long operation);

// The crew or section records of units (table kEinsatzmittel; mode
// "BESATZUNG", "ABSCHNITT" or "BESEA", unitRows true) or the event records
// (kEreignisse, mode empty, unitRows false). A value JSON null or the text
// "NULL" binds SQL NULL. A unit record the role may not write
// (RoleMayWriteUnitRecord) is skipped with its log line; events have no
// release check. Gives the places (0-based, in body order) of the records
// it wrote; a skipped record (empty, refused, an existing event without
// updates, a unit named by nothing) is not among them.
std::vector<std::size_t> WriteEMRecords(Connection& con, const std::string& body, UnitTable table,
                                        bool updatesAllowed, bool unitRows, std::string_view mode,
                                        const std::string& user, const std::string& role);

// Takes each record's unit out of its operation (when the role may act on
// the unit, RoleMayActOnUnitNamed, and holds a release of its operation;
// role empty: no release check) and appends its call sign. A free unit
// (EINSATZ empty) or an unknown one is skipped with a log line.
void WithdrawEM(Connection& con, const std::string& body, std::vector<std::string>& rufnamen,
                const std::string& role);

}  // namespace vek
