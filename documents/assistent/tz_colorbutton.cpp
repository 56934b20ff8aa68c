/*
 * Shows the current colour as a framed swatch icon and lets a click replace it through the modal
 * colour dialog; picks and outside calls both go through setColor, which keeps icon and onChanged
 * in step.
 */
#include "documents/assistent/tz_colorbutton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

namespace vek::tza {

ColorButton::ColorButton(const QString& caption, QColor color, QWidget* parent)
    : QPushButton(caption, parent), color_(std::move(color)) {
  setIconSize(QSize(18, 14));
  showColor();
  connect(this, &QPushButton::clicked, this, [this] { pick(); });
}

void ColorButton::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  showColor();
  if (onChanged) onChanged();
}

void ColorButton::pick() {
  const QColor chosen = QColorDialog::getColor(color_, this, text());
  // Cancelling the dialog gives an invalid colour, and the old one stays.
  if (chosen.isValid()) setColor(chosen);
}

void ColorButton::showColor() {
  QPixmap swatch(iconSize());
  swatch.fill(color_);
  QPainter painter(&swatch);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  painter.drawRect(0, 0, swatch.width() - 1, swatch.height() - 1);
  setIcon(QIcon(swatch));
}

}  // namespace vek::tza
