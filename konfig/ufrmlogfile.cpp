/*
 * Lists the server's log files, opens them through the desktop and prunes the log archive.
 * LogFolder and ArchiveFolder look up the service on each call and raise when it is not installed,
 * so no path is kept between actions. PageShow fills the list with bare file names, and a double
 * click joins the name to the folder again.
 */
#include "konfig/ufrmlogfile.h"

#include <QApplication>
#include <QCollator>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "desktop/shell.h"
#include "konfig/knownservices.h"
#include "konfig/logfiles.h"
#include "konfig/mdlservices.h"
#include "konfig/pagestyle.h"

namespace vek::konfig {

Tfrmlogfile::Tfrmlogfile(QWidget* parent) : DockPage(parent) {
  setObjectName(QStringLiteral("frmlogfile"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(10);
  layout->addWidget(PageTitle(QStringLiteral("Logfiles"), this));
  layout->addWidget(GroupTitle(QStringLiteral("Logfiles VEK-Server und Schnittstellen"), this));
  lb_logs = new QListWidget(this);
  lb_logs->setObjectName(QStringLiteral("lb_logs"));
  lb_logs->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(lb_logs, 1);
  btnArchiv = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral("Log-Archiv anzeigen"), this);
  auto* row = new QHBoxLayout;
  row->addWidget(btnArchiv);
  row->addStretch(1);
  layout->addLayout(row);
  layout->addWidget(GroupTitle(QStringLiteral("Alte Logfiles löschen"), this));
  btnLoeschen = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon),
                                QStringLiteral("Alle Logfiles älter 30 Tage löschen"), this);
  auto* row2 = new QHBoxLayout;
  row2->addWidget(btnLoeschen);
  row2->addStretch(1);
  layout->addLayout(row2);

  connect(lb_logs, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // In single selection a Ctrl click can deselect the item, and then nothing is opened.
    if (item && item->isSelected()) desktop::OpenDocument(LogFolder() + item->text());
  });
  connect(btnArchiv, &QPushButton::clicked, this, [this] { desktop::OpenDocument(ArchiveFolder()); });
  connect(btnLoeschen, &QPushButton::clicked, this, [this] {
    // The question is asked here only; DeleteOldLogs called directly deletes without asking.
    if (QMessageBox::question(this, window()->windowTitle(), QStringLiteral("Alle Logfiles älter 30 Tage löschen?"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
      DeleteOldLogs();
  });
}

namespace {

// The central server's folder; never the working folder when it is gone.
QString ServerFolder() {
  const QString folder = GetServiceFolder(kVEKSrv);
  if (folder.isEmpty()) throw std::runtime_error("Der Dienst VEKSrv ist nicht installiert.");
  return folder;
}

}  // namespace

// Joined without a separator, so the service folder has to end in a slash: /srv/vek/ gives
// /srv/vek/Logfiles/.
QString Tfrmlogfile::LogFolder() const { return ServerFolder() + QStringLiteral("Logfiles/"); }

QString Tfrmlogfile::ArchiveFolder() const { return ServerFolder() + QStringLiteral("Log_Archiv/"); }

void Tfrmlogfile::PageShow() {
  lb_logs->clear();
  QStringList names;
  for (const std::string& n : ListLogFiles(LogFolder().toStdString())) names << QString::fromStdString(n);
  // As a person reads them: German order, letter case ignored.
  QCollator order{QLocale(QLocale::German, QLocale::Germany)};
  order.setCaseSensitivity(Qt::CaseInsensitive);
  // Digits are compared one by one, so "log10" comes before "log2".
  order.setNumericMode(false);
  // Names that differ only in case compare as equal; the stable sort leaves them in the order
  // ListLogFiles gave.
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
  lb_logs->addItems(names);
}

void Tfrmlogfile::DeleteOldLogs() {
  // Looked up before the cursor changes, so a missing service raises with the normal cursor still
  // in place.
  const QString archive = ArchiveFolder();
  // The window waits until the pruning is done.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor resets the cursor even when the pruning raises; otherwise the whole application
  // would keep the wait cursor.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  PruneLogArchive(archive.toStdString(), 30, clock::Now());
}

}  // namespace vek::konfig
