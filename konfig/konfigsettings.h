// Installation settings of vekkonfig: vekkonfig.ini in the tool's folder.
//   [Dokumentation] Host   host of the online documentation ("https://…" or a
//                          bare host name, which means https); empty: the help
//                          and documentation buttons are disabled.
//   [Datenbank] StandardPasswort  the database password a reset connection
//                          record starts with (default "XQJ").
//   [Anmeldung] HashPrefix/HashSuffix, [Pruefsumme] Wort  as in vekweb.ini.
//   [Datenbank-Werkzeuge] Ordner  folder of mariadb-dump and mariadb (empty:
//                          the search path); Socket, Host, Port  where the
//                          tools connect (empty: the client's defaults).
//   [VEKweb] StandardPasswort  the database password shown on the VEKweb
//                          page for a vekweb.ini without one (the database
//                          server's delivered password, "plovtrenk").
//   [Datenversorgung] Pfade  ";"-separated places of the data editor tried when
//                          no central server is installed.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>

namespace vek::konfig {

std::filesystem::path KonfigIniPath();

// The documentation URL for path and query ("/dokuwiki/…"); empty without a host.
QString DocumentationUrl(const QString& pathAndQuery);

QStringList EditorFallbackPaths();

std::string StandardPasswort();

struct DatabaseToolSettings {
  QString folder;
  QString socket;
  QString host;
  QString port;
};
DatabaseToolSettings DatabaseTools();

QString DefaultDatabasePassword();

}  // namespace vek::konfig
