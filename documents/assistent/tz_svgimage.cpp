/*
 * Keeps the SVG text together with a renderer loaded from it: setSvgText reloads and asks for a
 * repaint, paintEvent draws the result, or nothing when the document is empty or unreadable.
 */
#include "documents/assistent/tz_svgimage.h"

#include <QByteArray>
#include <QPainter>

#include "platform/text.h"

namespace vek::tza {

SvgImage::SvgImage(QWidget* parent) : QWidget(parent) {
  renderer_.setAspectRatioMode(Qt::KeepAspectRatio);
}

void SvgImage::setSvgText(std::string_view svg) {
  svg_ = std::string(svg);
  // The bytes as the document declares them.
  const std::string bytes = text::Utf8ToLatin1(svg_);
  renderer_.load(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // Qt keeps this mode in the loaded document, so it must be set again after each load.
  renderer_.setAspectRatioMode(Qt::KeepAspectRatio);
  update();
}

void SvgImage::paintEvent(QPaintEvent*) {
  if (svg_.empty() || !renderer_.isValid()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  renderer_.render(&painter, QRectF(rect()));
}

}  // namespace vek::tza
