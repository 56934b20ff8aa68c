// The page "VEK-Server": port, log level and database login of the central
// server's VEKServer.ini, and the version of the database they point at.
#pragma once

#include <QString>

#include "desktop/dockpage.h"
#include "konfig/vekdatabase.h"

class QSpinBox;
class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;

namespace vek::konfig {

class Tfrmserverkonfig : public desktop::DockPage {
  Q_OBJECT
 public:
  explicit Tfrmserverkonfig(QWidget* parent);

  // Every showing reads the file and the database version anew.
  void PageShow() override { Load(); }

  // Reads VEKServer.ini into the controls, then the database version.
  void Load();
  // Writes the six keys of the controls (Level only with an entry chosen).
  void Save();
  // The folder of the central server's service with VEKServer.ini.
  static QString KonfigFile();

  QSpinBox* edPort = nullptr;
  QComboBox* cbLevel = nullptr;
  QLineEdit* edHost = nullptr;
  QLineEdit* edDBName = nullptr;
  QLineEdit* edUser = nullptr;
  QLineEdit* edPassword = nullptr;
  QLabel* lblVersion = nullptr;
  QPushButton* btnVerwerfen = nullptr;
  QPushButton* btnSpeichern = nullptr;

 private:
  TVEKDatabase db_;
};

}  // namespace vek::konfig
