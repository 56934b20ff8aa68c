// The master-data release page: the tables released to the sync service
// (the sections of stammdatensync.ini, each with its columns in Felder), the
// buttons that release a table or a group of tables with their default column
// lists, and removing and editing a release. Every change is written to the
// file at once and the list read from it again; the web service reads the
// file only at its start, which the line under the page says after a change.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "desktop/dockpage.h"

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace vek::synckonfig {

class Tfrmmain;

class TfrmStammdaten : public desktop::DockPage {
  Q_OBJECT
 public:
  TfrmStammdaten(Tfrmmain& main, QWidget* parent);

  // The list from the file; the line under the page is hidden.
  void PageShow() override;

  // Releases a table of the fixed list with its default column list, unless
  // its section has a non-empty Felder already. Raises for a name that is not
  // one of the fixed tables and when the column query fails (nothing is
  // written then).
  void AddTable2Freigabe(const std::string& table);
  // Releases the tables of a group in order; stops at the first that fails.
  void AddGroup(std::size_t group);
  // lbtables: the section names of the file, in file order.
  void LoadList();
  // Erases the table's section.
  void DeleteTableFromFreigabe(const std::string& table);
  // Lets the administrator edit a non-empty column list in the input box
  // "Felder bearbeiten" and writes what comes back (cancel: the list as it was).
  void EditTable(const std::string& table);
  // Writes the column list as Felder of the table's section.
  void SaveTable(const std::string& table, const std::string& felder);

  QListWidget* lbtables = nullptr;
  QToolButton* btnEntfernen = nullptr;
  QToolButton* btnBearbeiten = nullptr;
  std::vector<QPushButton*> btnFreigabe;  // one per group, in button order
  QLabel* lblHinweis = nullptr;

 private:
  // The file was changed: the list anew and the restart note.
  void Changed();
  // The selected entry's name; empty without a selection.
  std::string Selected() const;

  Tfrmmain& main_;
};

}  // namespace vek::synckonfig
