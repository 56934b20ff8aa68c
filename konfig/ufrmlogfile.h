// The page "Logfiles": the central server's log files (its folder
// "Logfiles"), opened with the desktop's opener, its log archive
// ("Log_Archiv") and the deletion of archived files older than 30 days.
#pragma once

#include <QString>
#include <functional>

#include "desktop/dockpage.h"
#include "platform/clock.h"

class QListWidget;
class QPushButton;

namespace vek::konfig {

class Tfrmlogfile : public desktop::DockPage {
  Q_OBJECT
 public:
  explicit Tfrmlogfile(QWidget* parent);

  // Fills the list; raises when the log folder cannot be read (the list
  // stays empty).
  void PageShow() override;

  QString LogFolder() const;      // folder of VEKSrv + "Logfiles/"
  QString ArchiveFolder() const;  // folder of VEKSrv + "Log_Archiv/"
  // "Alle Logfiles älter 30 Tage löschen", after the confirmation.
  void DeleteOldLogs();

  QListWidget* lb_logs = nullptr;
  QPushButton* btnArchiv = nullptr;
  QPushButton* btnLoeschen = nullptr;
};

}  // namespace vek::konfig
