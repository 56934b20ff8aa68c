/*
 * Builds a page that shows its title at the top, with a stretch taking the remaining height; the
 * title also becomes the object name.
 */
#include "konfig/placeholderpage.h"

#include <QLabel>
#include <QVBoxLayout>

#include "konfig/pagestyle.h"

namespace vek::konfig {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : DockPage(parent) {
  setObjectName(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(PageTitle(title, this));
  layout->addStretch(1);
}

}  // namespace vek::konfig
