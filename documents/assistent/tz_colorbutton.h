// A button that shows a colour beside its caption and lets the user pick
// another one in the colour dialog.
#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>

namespace vek::tza {

class ColorButton : public QPushButton {
 public:
  ColorButton(const QString& caption, QColor color, QWidget* parent);

  QColor color() const { return color_; }
  // Sets the colour and, when it differs, tells onChanged.
  void setColor(const QColor& color);

  // Called after every change of the colour.
  std::function<void()> onChanged;

 private:
  void pick();
  void showColor();

  QColor color_;
};

}  // namespace vek::tza
