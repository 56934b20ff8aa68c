// Operations received from another server: UpsertEinsaetze creates an
// operation not yet known here or updates the local copy of one that is;
// CloseEinsaetze writes the close. Both skip records silently (closed
// operation, not released to the role, units still assigned, no match for
// a close) and raise on a malformed body or a database failure; the caller
// runs them inside the body's transaction, so a failure leaves nothing of
// the body. UpsertEinsaetze also refuses (raises) a record whose
// UNIQUE_ID another operation than the one it matched holds already.
// Neither sends anything: the caller announces the telegrams, events and
// numbers they hand back.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

class Connection;

// Pause between the tries of a new operation's insert (six in all).
inline constexpr int kNeuerEinsatzVersuche = 6;
inline constexpr std::chrono::milliseconds kNeuerEinsatzPause{250};

// An event to an operation with the operation's number it names (Enr).
struct OperationEvent {
  std::string text;
  std::string operation;
};

// Appends per record written the telegrams ("EINSATZ|UPDATE|<n>|API", or
// for a new operation "EINSATZ|NEW|<n>|API" and the three task telegrams)
// and the events (Typ EINSATZ, Art UPDATE or NEW, Enr <n>, the user).
void UpsertEinsaetze(Connection& con, std::string_view body, std::vector<std::string>& telegrams,
                     std::vector<OperationEvent>& events, std::string_view user, std::string_view role);

// Appends the number of every operation closed. mainPlaceOnly: the role's
// release must carry FREIGABE_HAUPTORT 1.
void CloseEinsaetze(Connection& con, std::string_view body, std::vector<std::string>& numbers,
                    std::string_view user, std::string_view role, bool mainPlaceOnly);

}  // namespace vek
