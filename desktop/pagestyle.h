// Common look of the pages of the desktop tools: the colours of the header
// strip and of chosen entries, the title line of a page and the heading of a
// group on it.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>
#include <QStyle>

class QToolButton;

class QVBoxLayout;

namespace vek::desktop {

inline const QColor kHeaderColor(54, 54, 54);
inline const QColor kSelectedColor(0, 112, 192);
inline const QColor kListColor(248, 248, 248);

// A page's title line.
QLabel* PageTitle(const QString& text, QWidget* parent);
// The column of a page: its layout with the common margins, holding the
// page's title line (and, when text is given, the explanation below it).
QVBoxLayout* PageColumn(QWidget* page, const QString& title, const QString& text = {});
// The heading of a group on a page ("Allgemein", "Installierte Dienste").
QLabel* GroupTitle(const QString& text, QWidget* parent);
// A tile of a start or settings page: a large button with its icon above the text.
QToolButton* Tile(const QString& text, QStyle::StandardPixmap icon, QWidget* parent);

}  // namespace vek::desktop
