#include "desktop/pagestyle.h"

namespace vek::desktop {

QLabel* PageTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 1.8);
  f.setBold(true);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: rgb(0, 112, 192);"));
  return label;
}

QLabel* GroupTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * 1.25);
  f.setBold(true);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: rgb(54, 54, 54); border-bottom: 1px solid rgb(200, 200, 200);"));
  return label;
}

}  // namespace vek::desktop
