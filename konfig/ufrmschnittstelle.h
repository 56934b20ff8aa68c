// The modal dialog "Grunddaten Schnittstelle": one row of SCHNITTSTELLE_DEF
// (description, program file, active switch and, for a stored interface,
// its configuration text).
#pragma once

#include <QDialog>
#include <functional>

#include "core/db_pool.h"

class QLineEdit;
class QCheckBox;
class QPushButton;
class QPlainTextEdit;
class QWidget;
class QToolButton;

namespace vek::konfig {

class TfrmSchnittstelle : public QDialog {
  Q_OBJECT
 public:
  TfrmSchnittstelle(std::function<Connection&()> connection, QWidget* parent);

  // id below 0: a new interface. The dialog's result; the row is written on OK.
  int ShowModal(int& id);
  QString getactive() const;

  QLineEdit* edBeschreibung = nullptr;
  QCheckBox* cbAktiv = nullptr;
  QLineEdit* edDatei = nullptr;
  QToolButton* btnDatei = nullptr;
  QPushButton* btnKonfigAnzeigen = nullptr;
  QPushButton* btnSpeichern = nullptr;
  QPushButton* btnAbbrechen = nullptr;
  QWidget* pnlKonfig = nullptr;
  QPlainTextEdit* memKonfig = nullptr;
  bool bChanged = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Fill(int id);
  void Speichern();
  void Browse();
  void Write(int id);

  std::function<Connection&()> connection_;
};

}  // namespace vek::konfig
