// The senders of the WebSocket channel: to one role, to the roles released
// for an operation, to the roles concerned by a unit, to every connection,
// and the push of pending releases; the unit's position event; the event
// log api_telegramm_logger.
//
// Each sender copies the registry's entries it addresses under the
// registry's lock and sends and logs outside it. Each takes a pooled
// connection of its own ("VEK") and gives it back before it sends; its
// statements are run again on a deadlock or a failed certification
// (api/retriedstatements.h). All but PushNewOperations catch and log their
// failures; a log row or push stamp that fails for good is logged and the
// event is sent all the same, and a release look-up that fails for good
// leaves the event to the connections of role "*". Debug lines ("WS-SEND: ...") only at
// the interface's debug level 1. Callable from any thread.
#pragma once

#include <functional>
#include <vector>
#include <string>
#include <string_view>

namespace vek {

class Connection;

// How events leave: a targeted send to one connection by its Guid and the
// send to every open connection of the server. The service sets it once
// before it starts; without it events are logged but go nowhere.
struct WsSink {
  std::function<bool(const std::string& guid, const std::string& text)> send;
  std::function<void(const std::string& text)> broadcast;
};
void SetWsSink(WsSink sink);

// The unit's position event: Typ "EM", Art "POS", Rufname, KoordX, KoordY,
// Zeit (Unix seconds), NULL columns left out; empty for a call sign that no
// unit has. Raises on a database failure.
std::string BuildWSPositionEvent(Connection& con, std::string_view callSign);

// One log row for the role, then the event to every connection of exactly
// that role ("*" only when role is "*").
void SendWSToRole(const std::string& event, const std::string& role);
// The event to every connection whose role holds a release of the operation
// and to every connection of role "*"; one log row per release row (none
// without releases); the releases' push_timestamp set where still NULL.
void SendWSToOperation(const std::string& event, const std::string& operation);
// The two halves of SendWSToOperation for a writer that does the
// bookkeeping inside its own transaction: the push stamp and the log rows
// on con, two statements, the insert of the log rows giving the releases'
// roles back (a conflict is raised for the caller's transaction to run
// again; another failure is logged and the rest done, the releases then
// read by themselves), giving the roles; then, after the commit, the event
// to their connections.
std::vector<std::string> RecordWSToOperation(Connection& con, const std::string& event,
                                             const std::string& operation);
void DeliverWSToOperation(const std::string& event, const std::vector<std::string>& roles);
// The event to the connections of the unit's STANDORT, of the roles released
// for the unit's operation and of role "*"; no log row.
void SendWSToUnit(const std::string& event, const std::string& callSign);
// The event to every open connection, registered or not; one log row with
// role "*", except for the keep-alive text "2".
void BroadcastWS(const std::string& event);
// Every pending release (push_timestamp NULL, role given) announced as
// EINSATZ NEW to the connections of exactly its role, and marked pushed. A
// release another caller marked first is left to that caller, so each is
// announced once. No log row. Raises to its caller.
void PushNewOperations();

}  // namespace vek
