/*
 * Draws the navigation entries from item data alone and makes the icons they show. paint picks the
 * icon role by the selection state, so both looks made by NavigationIcon have to be stored in the
 * item beforehand.
 */
#include "konfig/navdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "konfig/pagestyle.h"

namespace vek::konfig {

void NavigationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const QRect r = option.rect;
  painter->save();
  painter->fillRect(r, selected ? kSelectedColor : kListColor);
  const QVariant iconData = index.data(selected ? kSelectedIconRole : Qt::DecorationRole);
  const QIcon icon = qvariant_cast<QIcon>(iconData);
  if (!icon.isNull()) {
    // Centres the icon vertically: at the row height of 25 the offset is (25 - 20) / 2 = 2.
    icon.paint(painter, QRect(r.left() + 10, r.top() + (r.height() - 20) / 2, 20, 20));
  }
  painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
  painter->setFont(option.font);
  const QRect textRect(r.left() + 38, r.top() + 3, r.width() - 40, r.height() - 3);
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
  painter->restore();
}

QSize NavigationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 25);
}

QIcon NavigationIcon(int glyph, bool selected) {
  const QIcon standard = QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(glyph));
  QPixmap pm = standard.pixmap(20, 20);
  if (pm.isNull()) {
    // A style without this icon yields a transparent square, because a painter cannot work on a
    // null pixmap.
    pm = QPixmap(20, 20);
    pm.fill(Qt::transparent);
  }
  if (selected) {
    QPainter p(&pm);
    // SourceIn keeps the alpha of the pixmap and takes the colour from the fill, which turns the
    // icon into a white silhouette.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), Qt::white);
  }
  return QIcon(pm);
}

}  // namespace vek::konfig
