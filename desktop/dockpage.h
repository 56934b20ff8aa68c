// A page form of a desktop tool: lives for the whole run and is docked into
// the main window's page host one at a time. The host calls the two hooks
// only when it docks and undocks the page; Qt's own show and close events,
// which also fire when the window is minimised and restored, are not used.
#pragma once

#include <QWidget>

namespace vek::desktop {

class DockPage : public QWidget {
  Q_OBJECT
 public:
  explicit DockPage(QWidget* parent = nullptr) : QWidget(parent) {}

  // The page is being docked: read its data anew.
  virtual void PageShow() {}
  // The page is being replaced in the host (or docked again): save, stop timers.
  virtual void PageClose() {}
};

}  // namespace vek::desktop
