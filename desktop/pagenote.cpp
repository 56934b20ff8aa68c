/*
 * Creates and fills the note label of a page; BoolReader gathers the lines that SetNote can then
 * show.
 */
#include "desktop/pagenote.h"

namespace vek::desktop {

QLabel* PageNote(QWidget* parent) {
  auto* note = new QLabel(parent);
  note->setObjectName(QStringLiteral("lblHinweis"));
  note->setWordWrap(true);
  note->setTextFormat(Qt::PlainText);
  note->setStyleSheet(QStringLiteral("color: rgb(160, 60, 0);"));
  note->setVisible(false);
  return note;
}

void SetNote(QLabel* note, const QStringList& lines) {
  note->setText(lines.join(QLatin1Char('\n')));
  note->setVisible(!lines.isEmpty());
}

QString RestartNote() {
  return QStringLiteral(
      "Der Webdienst VEKweb liest diese Einstellungen nur beim Start: Die Änderung wird erst wirksam, wenn "
      "der Dienst neu gestartet wird.");
}

// The reader keeps only a reference to the settings file, which must outlive it. Lines add up over
// the calls, so reading the same bad key twice gives two lines.
bool BoolReader::Read(std::string_view section, std::string_view key, bool def) {
  const IniFile::BoolValue v = ini_.ReadBoolValue(section, key, def);
  if (v.notANumber)
    lines_ << QStringLiteral("%1, [%2] %3: „%4“ ist keine Zahl; es gilt die Voreinstellung „%5“, wie hier angezeigt.")
                  .arg(fileName_, QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())),
                       QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                       QString::fromStdString(*v.notANumber), def ? QStringLiteral("ein") : QStringLiteral("aus"));
  return v.value;
}

}  // namespace vek::desktop
