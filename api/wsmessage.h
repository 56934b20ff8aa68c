// The messages API clients send on the WebSocket channel: a unit's status
// (Typ "EM", Art "STATUS", while REMStatus is on), its position ("EM",
// "POS", while REMPos is on) and the receipt of an operation ("EINSATZ",
// "ACK"). Status and position are written, rebroadcast to every connection
// and announced to the central server; a receipt is written and announced.
// Nothing is ever answered to the sender.
//
// What is rebroadcast says no more than the sender proved: a status keeps
// the members Typ, Art, Rufname and Status, a position Typ, Art, Rufname,
// KoordX, KoordY and Zeit. A message with those members only, each once,
// goes out byte for byte as received; any other member (a "Benutzer" the
// sender claims) is left out and the rest written as the channel's events.
// A status or position for a call sign that no unit of EINSATZMITTEL has is
// refused.
//
// Runs on the main thread, where the server queues its message events, with
// one pooled connection per message, given back before anything is sent.
#pragma once

#include <string>

namespace vek {

// Never raises: a message of a connection without registry entry (one
// with its token in the URL) is refused whatever it holds; from a
// registered connection a text that is not JSON and any other kind of
// message are ignored without a word; every failure (the connection
// without entry, JSON that is not an object, a status that is not one
// status character, a call sign of no unit, a coordinate that is not a
// number, a receipt for no operation, a database failure) is logged "Fehler bei Empfang von
// WS-Daten: " + message, and nothing is written, rebroadcast or sent.
void ProcessWSMessage(const std::string& guid, const std::string& text) noexcept;

}  // namespace vek
