// The notes under a page of the desktop tools: a line of small text at the
// foot of the page, hidden while there is nothing to say (a value of a
// setting file that is no number, a change that needs a restart of the web
// service). And the reader of a page's Booleans that collects those lines.
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <string_view>

#include "platform/ini.h"

namespace vek::desktop {

// The note line of a page (object name "lblHinweis"), hidden at first.
QLabel* PageNote(QWidget* parent);
// Shows the lines, one under the other; none hides the note.
void SetNote(QLabel* note, const QStringList& lines);

// The restart note of the settings that the web service reads only at its start.
QString RestartNote();

// Reads a page's Booleans by the rule of the service (ReadBool) and keeps a
// line for each value in the file that is no number, saying which value the
// page shows instead: the default, as the service uses it.
class BoolReader {
 public:
  // fileName: the name the lines give the file ("vekapi.ini").
  BoolReader(const IniFile& ini, QString fileName) : ini_(ini), fileName_(std::move(fileName)) {}
  bool Read(std::string_view section, std::string_view key, bool def);
  const QStringList& Lines() const { return lines_; }

 private:
  const IniFile& ini_;
  QString fileName_;
  QStringList lines_;
};

}  // namespace vek::desktop
