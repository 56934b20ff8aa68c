/*
 * Swaps the pages of the panel and keeps the docked one at the panel's size.
 */
#include "desktop/pagehost.h"

#include <QResizeEvent>

namespace vek::desktop {

PageHost::PageHost(QWidget* parent) : QWidget(parent) {}

void PageHost::dockform(DockPage* page) {
  if (!page) return;
  // Set before the old page's hook runs, so dockedform() already names the new page inside
  // PageClose.
  docked_ = page;
  if (shown_) {
    DockPage* old = shown_;
    shown_ = nullptr;
    old->PageClose();
    old->hide();
  }
  if (page->parentWidget() != this) page->setParent(this);
  Fit();
  page->show();
  shown_ = page;
  page->PageShow();
  emit docked(page);
}

void PageHost::Fit() {
  if (docked_) docked_->setGeometry(0, 0, width(), height());
}

void PageHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Fit();
}

}  // namespace vek::desktop
