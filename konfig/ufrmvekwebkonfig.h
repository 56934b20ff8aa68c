// The page "VEKweb": the start-up keys of vekweb.ini in the web service's
// folder, its state with start and stop, and the page generator ("Darstellung
// anpassen") that writes the start page, the collection point's pages and
// the ELW operation page from their templates.
//
// Leaving the page (its close hook) saves as "Speichern" does, with the TLS
// warning and the start of the web service's compiler.exe, and stops the
// status timer.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "desktop/dockpage.h"
#include "konfig/pagegenerator.h"
#include "platform/ini.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace vek::konfig {

class Tfrmmain;

class Tfrmvekwebkonfig : public desktop::DockPage {
  Q_OBJECT
 public:
  Tfrmvekwebkonfig(Tfrmmain& main, QWidget* parent);

  void PageShow() override;
  void PageClose() override;

  // "Speichern": raises when the file cannot be written.
  void btn_saveClick();
  void RefreshStatus();
  void GenerateStart();
  void GenerateUhs();
  void GenerateElw();

  QString vekwebpath;  // folder of vekwebservice, "/" at the end; fixed at creation
  std::unique_ptr<IniFile> ini;

  QLineEdit* edHost = nullptr;
  QLineEdit* edDatenbank = nullptr;
  QToolButton* btnDatenbank = nullptr;
  QLineEdit* edBenutzer = nullptr;
  QLineEdit* edPasswort = nullptr;
  QLineEdit* edServerHost = nullptr;
  QLineEdit* edServerPort = nullptr;
  QLineEdit* edPort = nullptr;
  // Shown while vekweb.ini gives the built-in telegram key.
  QLabel* lblSchluessel = nullptr;
  QCheckBox* cbssl = nullptr;
  QCheckBox* cbqem = nullptr;
  QLabel* lblStatus = nullptr;
  QPushButton* btnStarten = nullptr;
  QPushButton* btnBeenden = nullptr;
  QPushButton* btnSpeichern = nullptr;
  QToolButton* btnDarstellung = nullptr;
  QToolButton* btnDokumentation = nullptr;
  QTimer* statustimer = nullptr;

  QStackedWidget* stack = nullptr;
  QWidget* panel = nullptr;  // the page generator
  QPushButton* btnZurueck = nullptr;
  QListWidget* btnstart = nullptr;
  QListWidget* navbarlist = nullptr;
  QComboBox* cbstart = nullptr;
  QPushButton* btnStartseite = nullptr;
  QListWidget* uhselemente = nullptr;
  QListWidget* uhsnav = nullptr;
  QCheckBox* cbkvk = nullptr;
  QCheckBox* cbentlassen = nullptr;
  QCheckBox* cbbagatelle = nullptr;
  QPushButton* btnUhs = nullptr;
  QListWidget* btnelw = nullptr;
  QListWidget* optelw = nullptr;
  QPushButton* btnElw = nullptr;
  // The line under the page: values of the file that are no number, and
  // after "Speichern" that the web service reads the keys only at its start.
  QLabel* lblHinweis = nullptr;

 private:
  // The page's Booleans as the file holds them, with the lines about values
  // that are no number; apply also sets the boxes.
  QStringList ReadBooleans(bool apply);
  QWidget* BuildSettings();
  QWidget* BuildGenerator();
  void ResetMarks();
  std::filesystem::path WebFolder() const;

  Tfrmmain& main_;
};

// The entries of a check list as the generator takes them.
GeneratorList CheckedEntries(const QListWidget* list);

}  // namespace vek::konfig
