// The one status change of a unit, for the status set by hand in the
// browser (SetStatus) and the status a data-exchange client sends on the
// WebSocket channel: history, the stamp with its check value on the active
// assignment rows, the unit row for a shown status, the operation's status
// and the telegrams, in that order. The two roads differ only in what the
// rules below say.
//
// Column names of the stamp come only from the place of the status in the
// order (STATUS1..STATUS6); every value is bound.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vek {

class Connection;

struct StatusChangeRules {
  std::string order;       // STATUSREIHENFOLGE
  std::string shown;       // DARGESTELLTERSTATUS
  std::string suppressed;  // UNTERDRSTATUS
  // Reads an option with its default (the plain text "STATUS<s>KLARTEXT",
  // DELETE_BESATZUNG) when the change needs it.
  std::function<std::string(const std::string& name, const std::string& def)> option;
  std::string kanal;  // HISTORY.KANAL
  int manuell = 0;    // the stamp's _MANUELL flag
  // A SYSLOG_EINSAETZE entry by this user when an assignment row was stamped.
  bool syslog = false;
  std::string syslogUser;
  // The last unit of an operation is counted by EINSATZMITTEL.EINSATZ
  // rather than by its active EM_EINSAETZE rows.
  bool countUnitRows = false;
  // The interface's telegram forms: "UPDATE|EMITTEL|<cs>|BES|API",
  // "EINSATZ|UPDATE|<n>|API", "EM|<cs>|<s>|API"; without it the browser's
  // "UPDATE|EMITTEL|<cs>", "EINSATZ|UPDATE|<n>", "EM|<cs>|<s>".
  bool interfaceTelegrams = false;
};

// The change of the unit of that call sign to the status (a status
// character, checked by the caller). Nothing for an unknown unit or a
// suppressed change. The change is one short transaction (joining one the
// caller holds on the connection); the telegrams go to the sink after it.
// Raises on a database failure.
void ChangeUnitStatus(Connection& con, std::string_view rufname, const std::string& status,
                      const StatusChangeRules& rules, const std::function<void(std::string)>& telegram);

}  // namespace vek
