// Owner drawing of the navigation entries: 25 pixels high, the selected entry
// on blue with white text, icon 10 pixels from the left edge, text 38 pixels
// in and 3 pixels down. The texts stay in the items, so screen readers and
// tests find the entries by their text.
#pragma once

#include <QStyledItemDelegate>

namespace vek::konfig {

// Item data role of an entry's icon for the selected look (Qt::DecorationRole
// holds the normal one), so an entry's two icons go with it when it is removed.
inline constexpr int kSelectedIconRole = Qt::UserRole + 1;

class NavigationDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The 20 × 20 icon of an entry, normal or selected look.
QIcon NavigationIcon(int glyph, bool selected);

}  // namespace vek::konfig
