/*
 * Reads the tool's settings from its ini file and tidies them for the callers. No value is kept
 * here: each getter opens an IniFile of its own and supplies the default along with the key.
 */
#include "konfig/konfigsettings.h"

#include "platform/ini.h"
#include "platform/paths.h"

namespace vek::konfig {
namespace {

// The four places of the Windows installation, with the drive as the root.
constexpr const char* kDefaultEditorPaths =
    "/VEK/editor/editor.exe;/Programme/VEK/editor/editor.exe;"
    "/Program Files/VEK/editor/editor.exe;/Program Files (x86)/VEK/editor/editor.exe";

QString Read(const char* section, const char* key, const char* def) {
  IniFile ini(KonfigIniPath());
  return QString::fromStdString(ini.ReadString(section, key, def));
}

}  // namespace

std::filesystem::path KonfigIniPath() { return vek::paths::ProgramFolder() / "vekkonfig.ini"; }

QString DocumentationUrl(const QString& pathAndQuery) {
  QString host = Read("Dokumentation", "Host", "").trimmed();
  if (host.isEmpty()) return {};
  if (!host.contains(QStringLiteral("://"))) host = QStringLiteral("https://") + host;
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  return host + pathAndQuery;
}

QStringList EditorFallbackPaths() {
  QStringList paths;
  for (const QString& p : Read("Datenversorgung", "Pfade", kDefaultEditorPaths).split(QLatin1Char(';'))) {
    // Blank entries are dropped, so "a; ;b" gives two paths.
    if (!p.trimmed().isEmpty()) paths << p.trimmed();
  }
  return paths;
}

std::string StandardPasswort() {
  return IniFile(KonfigIniPath()).ReadString("Datenbank", "StandardPasswort", "XQJ");
}

DatabaseToolSettings DatabaseTools() {
  // Trimming makes a value of blanks count as empty, which is what the tool search and the option
  // file test for.
  DatabaseToolSettings t;
  t.folder = Read("Datenbank-Werkzeuge", "Ordner", "").trimmed();
  t.socket = Read("Datenbank-Werkzeuge", "Socket", "").trimmed();
  t.host = Read("Datenbank-Werkzeuge", "Host", "").trimmed();
  t.port = Read("Datenbank-Werkzeuge", "Port", "").trimmed();
  return t;
}

// Same key as in StandardPasswort but another section, so the two are set independently.
QString DefaultDatabasePassword() { return Read("VEKweb", "StandardPasswort", "plovtrenk"); }

}  // namespace vek::konfig
