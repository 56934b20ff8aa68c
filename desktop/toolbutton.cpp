/*
 * Creates a button already set up for a main-window bar; with a parent given, Qt's object tree
 * deletes it, so callers hold a borrowed pointer.
 */
#include "desktop/toolbutton.h"

#include <QToolButton>

namespace vek::desktop {

QToolButton* BarButton(const QString& text, const QString& name, const QIcon& icon, Qt::ToolButtonStyle style,
                       QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(name);
  b->setAccessibleName(text.trimmed());
  b->setIcon(icon);
  b->setToolButtonStyle(style);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace vek::desktop
