// The page "Backup / Restore": a dump of the operations database into an SQL
// file with mariadb-dump, and such a file loaded back with mariadb. The login
// comes from section Datenbank of the central server's VEKServer.ini.
#pragma once

#include <QString>
#include <memory>

#include "desktop/dockpage.h"
#include "konfig/vekserverkonfig.h"

class QPushButton;

namespace vek {
class IniFile;
}

namespace vek::konfig {

class Tfrmbackup : public desktop::DockPage {
  Q_OBJECT
 public:
  explicit Tfrmbackup(QWidget* parent);
  ~Tfrmbackup() override;

  void PageShow() override;

  void Backup();
  void Restore();
  // The tool runs; false when it did not run or failed (each said in a message box).
  bool RunBackup(const QString& file, const QString& user, const QString& password, const QString& database);
  bool RunRestore(const QString& file, const QString& user, const QString& password);

  QPushButton* btnBackup = nullptr;
  QPushButton* btnInfo = nullptr;
  QPushButton* btnRestore = nullptr;

 private:
  QString AskFile(bool save);

  QString serverPath_;
  std::unique_ptr<TVEKServerKonfig> konfig_;
  std::unique_ptr<IniFile> ini_;
};

}  // namespace vek::konfig
