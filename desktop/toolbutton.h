// The flat, clickable button of the desktop tools' main-window bars: text
// (its accessible name without surrounding blanks), object name, icon, how
// the two stand, raised only under the pointer, a hand cursor.
#pragma once

#include <QIcon>
#include <QString>

class QToolButton;
class QWidget;

namespace vek::desktop {

QToolButton* BarButton(const QString& text, const QString& name, const QIcon& icon, Qt::ToolButtonStyle style,
                       QWidget* parent);

}  // namespace vek::desktop
