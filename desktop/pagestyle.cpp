/*
 * Builds the titles, columns and tiles that give the pages a common look. Each widget gets a
 * parent, which then owns and deletes it. PageColumn puts the title in first, and the caller adds
 * its own content to the returned layout.
 */
#include "desktop/pagestyle.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace vek::desktop {

QLabel* PageTitle(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  // Scales the label's inherited font, so 10 points become 18 and a larger application font
  // carries through.
  f.setPointSizeF(f.pointSizeF() * 1.8);
  f.setBold(true);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: rgb(0, 112, 192);"));
  return label;
}

QVBoxLayout* PageColumn(QWidget* page, const QString& title, const QString& text) {
  // This constructor installs the layout on the page; a widget holds only one, so call this once
  // per page.
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 18, 24, 18);
  column->setSpacing(10);
  column->addWidget(PageTitle(title, page));
  if (!text.isEmpty()) {
    auto* label = new QLabel(text, page);
    label->setObjectName(QStringLiteral("lblErklaerung"));
    label->setWordWrap(true);
    column->addWidget(label);
  }
  return column;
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

QToolButton* Tile(const QString& text, QStyle::StandardPixmap icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setAccessibleName(text);
  // The icon comes from the parent's style, so parent must not be null here.
  b->setIcon(parent->style()->standardIcon(icon));
  b->setIconSize(QSize(32, 32));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setFixedSize(170, 80);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace vek::desktop
