/*
 * Edits the VEK-Server's ini file through a form: Load fills the controls from it and Save writes
 * them back. Load also opens the database briefly to show its version. Both get the path from
 * KonfigFile, which the page "Schnittstellen" uses for its connection too. Typed changes live in
 * the controls alone until Save, so a Load, also the one on showing the page, replaces them.
 */
#include "konfig/ufrmserverkonfig.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "desktop/dbfailure.h"
#include "desktop/errordisplay.h"
#include "konfig/mdlservices.h"
#include "konfig/pagestyle.h"
#include "konfig/vekserverkonfig.h"
#include "platform/ini.h"

namespace vek::konfig {
namespace {

// The position in this list is the level number itself: Load selects by it and Save writes it.
// Entries must therefore stay in order from 0 to 9 without gaps.
const char* const kLevels[] = {"0 - Ermergency", "1 - Alert",   "2 - Critical", "3 - Error",   "4 - Warning",
                               "5 - Notice",     "6 - Info",    "7 - Debug",    "8 - Debug 1", "9 - Debug 2"};

// Both helpers convert as UTF-8, so umlauts in names and passwords survive the way from the file
// to the form and back.
QString U(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

}  // namespace

// Folder and file name are joined as they are, so the folder has to end with its separator.
QString Tfrmserverkonfig::KonfigFile() {
  return GetServiceFolder(QStringLiteral("VEKSrv")) + QString::fromLatin1(kServerKonfigFile);
}

Tfrmserverkonfig::Tfrmserverkonfig(QWidget* parent) : DockPage(parent) {
  setObjectName(QStringLiteral("frmserverkonfig"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(PageTitle(QStringLiteral("VEK-Server"), this));

  // Adds a titled box to the page and returns the form inside it, so boxes appear in the order of
  // the calls.
  auto group = [&](const QString& caption) {
    auto* box = new QGroupBox(caption, this);
    auto* form = new QFormLayout(box);
    layout->addWidget(box);
    return form;
  };
  QFormLayout* grund = group(QStringLiteral("Grundkonfiguration"));
  edPort = new QSpinBox(this);
  // The spin box clamps to this range: a port of 70000 in the file would show as 65535, and the
  // next Save would write that.
  edPort->setRange(0, 65535);
  grund->addRow(QStringLiteral("Server-Port:"), edPort);
  cbLevel = new QComboBox(this);
  for (const char* level : kLevels) cbLevel->addItem(QString::fromUtf8(level));
  // Selects "5 - Notice", the default named in the tool tip, until a Load brings the file's value.
  cbLevel->setCurrentIndex(5);
  cbLevel->setToolTip(QStringLiteral(
      "Die Einstellungen für das Log-Level sind an das UNIX-Systemprotokoll (syslog) angelehnt. \r"
      "Stadard-Einstellung ist \"5 - Notice\". \r"
      "Wird ein höherer Wert gewählt, werden mehr Ereignisse geloggt, jedoch kann dadurch die Performance des "
      "Servers nachlassen."));
  grund->addRow(QStringLiteral("Logging - Level:"), cbLevel);

  QFormLayout* server = group(QStringLiteral("Datenbank - Server"));
  edHost = new QLineEdit(this);
  edDBName = new QLineEdit(this);
  server->addRow(QStringLiteral("DNS-Name/IP-Adresse:"), edHost);
  server->addRow(QStringLiteral("Datenbankname:"), edDBName);

  QFormLayout* login = group(QStringLiteral("Datenbank - Login"));
  edUser = new QLineEdit(this);
  edPassword = new QLineEdit(this);
  edPassword->setEchoMode(QLineEdit::Password);
  login->addRow(QStringLiteral("Benutzername"), edUser);
  login->addRow(QStringLiteral("Passwort"), edPassword);

  auto* versionBox = new QGroupBox(QStringLiteral("Datenbank-Version"), this);
  auto* versionLayout = new QVBoxLayout(versionBox);
  lblVersion = new QLabel(QStringLiteral("Unbekannt."), versionBox);
  versionLayout->addWidget(lblVersion);
  layout->addWidget(versionBox);

  auto* buttons = new QHBoxLayout;
  btnVerwerfen = new QPushButton(QStringLiteral("  &Änderungen verwerfen"), this);
  btnSpeichern = new QPushButton(QStringLiteral("  &Speichern + Übernehmen"), this);
  buttons->addStretch(1);
  buttons->addWidget(btnVerwerfen);
  buttons->addWidget(btnSpeichern);
  layout->addLayout(buttons);
  layout->addStretch(1);

  connect(btnVerwerfen, &QPushButton::clicked, this, [this] { Load(); });
  connect(btnSpeichern, &QPushButton::clicked, this, [this] { Save(); });
}

// Fills the controls before it tries the database, so that a wrong host or login is on screen and
// can be corrected when the connection fails. If the file itself can't be loaded, the controls
// keep what they had.
void Tfrmserverkonfig::Load() {
  TVEKServerKonfig konfig;
  konfig.Dateiname = S(KonfigFile());
  // The loader's failures go to the general error display; nothing further.
  if (!desktop::Guarded([&] { konfig.LadeEinstellungen(); })) return;

  edPort->setValue(konfig.TCPServer.ServerPort);
  const int level = konfig.Logging.LogLevel;
  // A level outside 0 to 9 has no entry, and index -1 leaves the box without a selection.
  cbLevel->setCurrentIndex(level >= 0 && level <= 9 ? level : -1);
  edHost->setText(U(konfig.VEKDatenbank.ServerName));
  edDBName->setText(U(konfig.VEKDatenbank.DatabaseName));
  edUser->setText(U(konfig.VEKDatenbank.Username));
  edPassword->setText(U(konfig.VEKDatenbank.Password));

  try {
    // The record comes from the file: no minimum version, no TLS switch.
    TVEKDatabaseConnectionInfo info = konfig.VEKDatenbank;
    info.DBVersionMin.clear();
    info.SSLConnection = false;
    // The new login is assigned while the connection is closed and so applies to the open that
    // follows.
    db_.CloseDatabase();
    db_.AssignKonfig(info);
    db_.OpenDatabase();
    lblVersion->setText(U(db_.GetOptionString("DBVERSION", "unbekannt - Fehler")));
    db_.CloseDatabase();
  } catch (const std::exception& e) {
    // The connection is needed for the version alone, so the failure path closes it just as the
    // normal path does.
    db_.CloseDatabase();
    desktop::ShowError(QString::fromUtf8(desktop::kConnectLeadIn) + QString::fromUtf8(e.what()));
  }
}

void Tfrmserverkonfig::Save() {
  const std::string file = S(KonfigFile());
  // Comes before the first write, because the file is about to receive the database password.
  CreatePrivateFile(file);
  IniFile ini(file);
  ini.WriteInteger("Server", "Port", edPort->value());
  // Without a selection the key is left alone, so a level of 12 entered by hand in the file
  // outlasts a Save.
  if (cbLevel->currentIndex() >= 0) ini.WriteInteger("Logging", "Level", cbLevel->currentIndex());
  ini.WriteString("Datenbank", "Hostname", S(edHost->text()));
  ini.WriteString("Datenbank", "DBName", S(edDBName->text()));
  ini.WriteString("Datenbank", "Username", S(edUser->text()));
  ini.WriteString("Datenbank", "Password", S(edPassword->text()));
}

}  // namespace vek::konfig
