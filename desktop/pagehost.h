// The dock panel of a tool's main window: exactly one page at a time fills it.
#pragma once

#include <QWidget>

#include "desktop/dockpage.h"

namespace vek::desktop {

class PageHost : public QWidget {
  Q_OBJECT
 public:
  explicit PageHost(QWidget* parent = nullptr);

  // Makes page the docked page: the page shown until now (also when it is
  // page itself) gets its close hook and is hidden, then page is shown in the
  // panel, filling it, and gets its show hook.
  void dockform(DockPage* page);

  // The page docked last; null before the first docking.
  DockPage* dockedform() const { return docked_; }

 signals:
  void docked(vek::desktop::DockPage* page);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Fit();

  DockPage* docked_ = nullptr;
  DockPage* shown_ = nullptr;
};

}  // namespace vek::desktop
