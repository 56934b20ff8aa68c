// The page "Schnittstellen": the registry of interface programs in
// SCHNITTSTELLE_DEF. Add, edit, delete, enable and disable interfaces and
// start an interface program's own configuration ("/konfig" with the
// database login as separate arguments, never through a shell).
#pragma once

#include <QString>

#include "desktop/dockpage.h"
#include "konfig/serverdatabase.h"

class QTreeWidget;
class QMenu;
class QAction;
class QToolBar;

namespace vek::konfig {

class TfrmSchnittstelle;

class Tfrmschnittstellenv2 : public desktop::DockPage {
  Q_OBJECT
 public:
  explicit Tfrmschnittstellenv2(QWidget* parent);

  // Opens the page's connection when it is not open, then reads the list.
  void PageShow() override;

  void RefreshList();
  void Hinzufuegen();
  void Loeschen();
  void Grunddaten();
  void Konfigurieren();
  void Aktivieren() { SetStarttyp(1); }
  void Deaktivieren() { SetStarttyp(0); }

  // The ID of the selected row; -1 when the list is empty.
  int SelectedId() const;
  // The arguments of "Konfigurieren" for an interface.
  QStringList KonfigArguments(int id) const;

  TfrmSchnittstelle* dialog = nullptr;  // "Grunddaten Schnittstelle"
  QTreeWidget* grid = nullptr;
  QToolBar* toolbar = nullptr;
  QMenu* popup = nullptr;
  QAction* actHinzufuegen = nullptr;
  QAction* actLoeschen = nullptr;
  QAction* actGrunddaten = nullptr;
  QAction* actKonfigurieren = nullptr;
  QAction* actAktivieren = nullptr;
  QAction* actDeaktivieren = nullptr;
  QAction* mnuHinzufuegen = nullptr;
  QAction* mnuLoeschen = nullptr;
  QAction* mnuDefinition = nullptr;
  QAction* mnuKonfiguration = nullptr;
  QAction* mnuAktivieren = nullptr;
  QAction* mnuDeaktivieren = nullptr;

  ServerDatabase& database() { return db_; }

 private:
  void SetStarttyp(int value);
  void OpenDialog(int id);

  ServerDatabase db_;
  QString dbuser_, dbpw_, dbpath_;
};

}  // namespace vek::konfig
