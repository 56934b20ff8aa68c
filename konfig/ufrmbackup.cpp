/*
 * Builds the Backup / Restore page and carries out both jobs with external MariaDB tools. PageShow
 * finds the server folder and creates ini_ from the file there. Backup and Restore ask for an SQL
 * file, read the login from ini_ and pass it all to RunBackup or RunRestore, which check tool and
 * password before they start anything and turn the tool's result into a message box and a bool.
 * ini_ must exist before a login is read, so both jobs call PageShow themselves while it is still
 * null.
 */
#include "konfig/ufrmbackup.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "desktop/errordisplay.h"
#include "desktop/shell.h"
#include "konfig/dbtools.h"
#include "konfig/konfigsettings.h"
#include "konfig/mdlservices.h"
#include "konfig/pagestyle.h"
#include "platform/ini.h"

namespace vek::konfig {
namespace {

// Kept as one string in Qt's ";;" form, which AskFile splits into two filters. The bare * in the
// second one also matches names without a dot.
const QString kFilter = QStringLiteral("SQL-Datei (*.sql);;Alle Dateien (*.* *)");

QLabel* Text(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// A crashed program has no meaningful exit code, so it gets its own wording; otherwise the code is
// shown, as in "Das Backup ist fehlgeschlagen (Exit-Code 2)". The tool's own error text follows
// after a colon, and only if there is some.
QString FailureText(const QString& what, const ToolResult& r) {
  QString text = what + (r.crashed ? QStringLiteral(" (das Programm wurde abgebrochen)")
                                   : QStringLiteral(" (Exit-Code %1)").arg(r.exitCode));
  if (!r.errorOutput.isEmpty()) text += QStringLiteral(":\n") + r.errorOutput;
  return text;
}

// An empty tool folder is reported as the search path, any other by its name. Both values go into
// one arg() call, so a % inside the folder name is not taken for a placeholder.
QString NoToolText(const QString& tools) {
  const QString folder = DatabaseTools().folder;
  return QStringLiteral("Keine MariaDB-Installation gefunden: %1 ist %2 nicht vorhanden.")
      .arg(tools, folder.isEmpty() ? QStringLiteral("im Suchpfad") : QStringLiteral("im Ordner ") + folder);
}

}  // namespace

Tfrmbackup::Tfrmbackup(QWidget* parent) : DockPage(parent) {
  setObjectName(QStringLiteral("frmbackup"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(PageTitle(QStringLiteral("Backup / Restore"), this));
  layout->addWidget(GroupTitle(QStringLiteral("Datenbank - Backup erstellen"), this));
  layout->addWidget(Text(QStringLiteral("Über den Klick auf den Button unten können Sie ein Backup der Datenbank "
                                        "erstellen.  Backups können auch automatisch erstellt werden. Sie dazu den "
                                        "zweiten Button."),
                         this));
  btnBackup = new QPushButton(QStringLiteral("Backup der Datenbank erstellen"), this);
  btnInfo = new QPushButton(QStringLiteral("Informationen zu automatischen Backups"), this);
  for (QPushButton* b : {btnBackup, btnInfo}) {
    b->setMinimumWidth(320);
    layout->addWidget(b, 0, Qt::AlignLeft);
  }
  layout->addSpacing(16);
  layout->addWidget(GroupTitle(QStringLiteral("Backup wiederherstellen (Restore)"), this));
  layout->addWidget(Text(QStringLiteral("Beenden Sie zunächst sämtliche Anwendungen und Dienste von VEK."), this));
  layout->addWidget(Text(QStringLiteral("Achtung: Beim Einspielen eines Backups werden eventuell vorhandene Daten "
                                        "überschrieben oder gelöscht."),
                         this));
  btnRestore = new QPushButton(QStringLiteral("Datenbank aus Backup wiederherstellen"), this);
  btnRestore->setMinimumWidth(320);
  layout->addWidget(btnRestore, 0, Qt::AlignLeft);
  layout->addStretch(1);

  connect(btnBackup, &QPushButton::clicked, this, [this] { Backup(); });
  connect(btnRestore, &QPushButton::clicked, this, [this] { Restore(); });
  // An empty address means there is no documentation to open, and the click then does nothing.
  connect(btnInfo, &QPushButton::clicked, this, [] {
    const QString url = DocumentationUrl(QStringLiteral("/dokuwiki2023/doku.php?id=server:datensicherung"));
    if (!url.isEmpty()) desktop::OpenUrl(url);
  });
}

// Defined here and not in the header, because the header only forward-declares IniFile and
// unique_ptr needs the complete type to delete it.
Tfrmbackup::~Tfrmbackup() = default;

// Creates ini_ anew on each call, but konfig_ only on the first.
void Tfrmbackup::PageShow() {
  // The empty path serves only to test whether a documentation address exists at all.
  btnInfo->setEnabled(!DocumentationUrl(QString()).isEmpty());
  serverPath_ = GetServiceFolder(QStringLiteral("VEKSrv"));
  // A service path may begin with a quote, which would otherwise end up in the file name:
  // "/srv/vek/ with its leading quote becomes /srv/vek/.
  if (serverPath_.startsWith(QLatin1Char('"'))) serverPath_.remove(0, 1);
  const std::string file = (serverPath_ + QString::fromLatin1(kServerKonfigFile)).toStdString();
  if (!konfig_) {
    // konfig_ is set before the load runs, so the load is tried once per page object, whatever its
    // outcome.
    konfig_ = std::make_unique<TVEKServerKonfig>();
    konfig_->Dateiname = file;
    desktop::Guarded([this] { konfig_->LadeEinstellungen(); });
  }
  ini_ = std::make_unique<IniFile>(file);
}

// Returns the chosen path, or an empty string when the dialog is cancelled; callers take the empty
// string as the sign to stop.
QString Tfrmbackup::AskFile(bool save) {
  QFileDialog dlg(this, save ? QStringLiteral("Datensicherung erstellen") : QStringLiteral("Datensicherung wiederherstellen"));
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet, while restoring needs a file that is
  // already there.
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A name typed without an ending gets one: "montag" becomes "montag.sql".
  dlg.setDefaultSuffix(QStringLiteral("sql"));
  dlg.setNameFilters(kFilter.split(QStringLiteral(";;")));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().first();
}

void Tfrmbackup::Backup() {
  if (!ini_) PageShow();
  const QString file = AskFile(true);
  if (file.isEmpty()) return;
  // The third argument is the value used when the ini file has no such key. A missing password
  // thus arrives as an empty string, which RunBackup refuses.
  const QString user = QString::fromStdString(ini_->ReadString("Datenbank", "Username", "root"));
  const QString password = QString::fromStdString(ini_->ReadString("Datenbank", "Password", ""));
  const QString database = QString::fromStdString(ini_->ReadString("Datenbank", "DBName", "VEKdb"));
  RunBackup(file, user, password, database);
}

bool Tfrmbackup::RunBackup(const QString& file, const QString& user, const QString& password,
                           const QString& database) {
  // Either tool name is enough. The search comes first so that a missing installation is reported
  // before the password is looked at.
  if (FindDatabaseTool(DatabaseTools().folder, {QStringLiteral("mariadb-dump"), QStringLiteral("mysqldump")}).isEmpty()) {
    desktop::ShowError(NoToolText(QStringLiteral("mariadb-dump (oder mysqldump)")));
    return false;
  }
  if (password.isEmpty()) {
    QMessageBox::information(this, windowTitle(),
                             QStringLiteral("Ohne Passwort für den Benutzeraccount ist leider kein Backup über diesen "
                                            "Weg möglich."));
    return false;
  }
  const ToolResult r = RunDump(this, file, user, password, database);
  // A cancelled dump is the user's own decision, so it ends here with false and without an error
  // box.
  if (r.cancelled) return false;
  if (!r.ok()) {
    desktop::ShowError(FailureText(QStringLiteral("Das Backup ist fehlgeschlagen"), r));
    return false;
  }
  return true;
}

void Tfrmbackup::Restore() {
  if (!ini_) PageShow();
  const QString file = AskFile(false);
  if (file.isEmpty()) return;
  // No is the preselected button, so pressing Enter by reflex does not overwrite the database.
  if (QMessageBox::warning(this, windowTitle(),
                           QStringLiteral("Soll das Backup eingespielt werden?\r\nACHTUNG: Vorhandene Daten in Ihrer "
                                          "aktuellen Datenbank werden damit überschrieben!"),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return;
  // Unlike Backup, this reads no database name; RunRestore works with the file and the login
  // alone.
  const QString user = QString::fromStdString(ini_->ReadString("Datenbank", "Username", "root"));
  const QString password = QString::fromStdString(ini_->ReadString("Datenbank", "Password", ""));
  // The closing note comes however the restore ended; a failure to start
  // the tool is shown after it.
  std::exception_ptr failure;
  try {
    RunRestore(file, user, password);
  } catch (...) {
    failure = std::current_exception();
  }
  QMessageBox::information(this, windowTitle(),
                           QStringLiteral("Bitte beachten Sie, dass nach dem Einspielen eines Backups einer älteren "
                                          "Version im Anschluss noch die Anwendung \"dbupdateMDB.exe\" aus dem "
                                          "Verzeichnis des VEK-Servers starten müssen."));
  // Passed on only after the note was closed. A plain false from RunRestore never gets here as an
  // exception, since its message was already shown.
  if (failure) std::rethrow_exception(failure);
}

// Runs the same checks in the same order as RunBackup, but looks for the client program instead of
// the dump program.
bool Tfrmbackup::RunRestore(const QString& file, const QString& user, const QString& password) {
  if (FindDatabaseTool(DatabaseTools().folder, {QStringLiteral("mariadb"), QStringLiteral("mysql")}).isEmpty()) {
    desktop::ShowError(NoToolText(QStringLiteral("mariadb (oder mysql)")));
    return false;
  }
  if (password.isEmpty()) {
    QMessageBox::information(this, windowTitle(),
                             QStringLiteral("Ohne Passwort für den Benutzeraccount ist leider kein Restore über diesen "
                                            "Weg möglich."));
    return false;
  }
  const ToolResult r = RunLoad(this, file, user, password);
  if (!r.ok()) {
    desktop::ShowError(FailureText(QStringLiteral("Das Einspielen des Backups ist fehlgeschlagen"), r));
    return false;
  }
  return true;
}

}  // namespace vek::konfig
