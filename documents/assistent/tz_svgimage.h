// An SVG picture control: holds an SVG document as text and paints it into
// its area with the aspect ratio kept, centred.
#pragma once

#include <QSvgRenderer>
#include <QWidget>

#include <string>
#include <string_view>

namespace vek::tza {

class SvgImage : public QWidget {
 public:
  explicit SvgImage(QWidget* parent);

  // The document as the symbol generator writes it (UTF-8, declared
  // ISO-8859-1); an empty text shows nothing.
  void setSvgText(std::string_view svg);
  const std::string& svgText() const { return svg_; }
  // True when the held document could be read.
  bool isValid() const { return renderer_.isValid(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string svg_;
  QSvgRenderer renderer_;
};

}  // namespace vek::tza
