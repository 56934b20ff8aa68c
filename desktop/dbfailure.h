// How both tools word a failure of the database: always behind a German
// lead-in, so that a bare client text ("Lost connection to server during
// query") never stands alone in a message box.
#pragma once

#include <QString>

namespace vek {
class DbError;
}

namespace vek::desktop {

// The lead-in of a failure to reach the database (also a link that broke
// while a statement ran).
inline constexpr char kConnectLeadIn[] = "Fehler beim Verbindungsversuch zur Datenbank: ";
// The lead-in of a statement the server refused.
inline constexpr char kAccessLeadIn[] = "Fehler beim Zugriff auf die Datenbank: ";

// The failure's message behind its lead-in: the connection lead-in for the
// client's errors (the server not reached, the link lost, a time-out), the
// access lead-in for the server's own.
QString DatabaseFailureText(const DbError& e);

}  // namespace vek::desktop
