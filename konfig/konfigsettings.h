// Installation settings of vekkonfig: vekkonfig.ini in the tool's folder.
//   [Dokumentation] Host   host of the online documentation ("https://…" or a
//                          bare host name, which means https); empty: the help
//                          and documentation buttons are disabled.
//   [Datenversorgung] Pfade  ";"-separated places of the data editor tried when
//                          no central server is installed.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

namespace vek::konfig {

std::filesystem::path KonfigIniPath();

// The documentation URL for path and query ("/dokuwiki/…"); empty without a host.
QString DocumentationUrl(const QString& pathAndQuery);

QStringList EditorFallbackPaths();

}  // namespace vek::konfig
