// The MariaDB client tools of backup and restore: mariadb-dump and mariadb
// (or mysqldump and mysql) from [Datenbank-Werkzeuge] Ordner of
// vekkonfig.ini, else from the search path. Each runs with an argument list
// (never a shell): --defaults-extra-file first, naming a private option file
// that holds the password (and Socket, Host, Port of that section), removed
// on every path; the user as --user=NAME. The event loop keeps running
// while a tool runs, under a small modal window with the echo text.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace vek::konfig {

struct ToolResult {
  bool ran = false;      // false: the tool was not found
  int exitCode = 0;
  bool crashed = false;
  QString errorOutput;   // the tool's error output (its end, bounded)
  bool cancelled = false;  // the user ended it with "Abbrechen"
  bool ok() const { return ran && !cancelled && !crashed && exitCode == 0; }
};

// The tool's path: the first of names in the folder (or on the search path
// when folder is empty) that is an executable file; empty when none is.
QString FindDatabaseTool(const QString& folder, const QStringList& names);

// The text of the private option file ([client] with password and, when
// set, socket, host and port), values quoted with "\" and "\"" escaped.
QString OptionFileText(const QString& password, const QString& socket, const QString& host,
                       const QString& port);

// Writes the dump of database into dumpFile (created 0600): mariadb-dump
// --force --opt --quote-names --default-character-set=utf8mb4 --databases,
// into a new file beside it that replaces dumpFile only when the tool
// succeeded (a failed dump leaves the file as it was). Its wait window has
// "Abbrechen": the dump ends, the new file is removed, dumpFile stays as it
// was and the result says cancelled.
ToolResult RunDump(QWidget* owner, const QString& dumpFile, const QString& user,
                   const QString& password, const QString& database);
// Loads dumpFile with mariadb (the dump names its database itself).
ToolResult RunLoad(QWidget* owner, const QString& dumpFile, const QString& user,
                   const QString& password);

}  // namespace vek::konfig
