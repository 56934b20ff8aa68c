// The tactical sign: a one-element description (the element name is the
// sign type, the attributes its properties) read into a sign object that
// knows its canvas size and writes itself as an SVG document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents/tz_numbers.h"
#include "documents/tz_xmlreader.h"

namespace vek {

class TVekTaktZeichen {
 public:
  // Create: colour normalisation, reading the description and sizing by
  // type and marks. `size` is the nominal size in pixels (callers pass 100).
  // Raises tz::TzError when the text cannot be read or `width` or
  // `fontsize` is not an integer.
  TVekTaktZeichen(std::string_view eigenschaften, int size);

  // Builds the SVG document once (later calls return the same lines).
  // Raises tz::TzError for an `add_offset_top` or `add_offset_bottom` that
  // is not an integer.
  const std::vector<std::string>& getSVG();
  // The document as text: every line followed by CR LF.
  std::string getSVGText();

  int getHeight() const { return height; }
  int getWidth() const { return width; }

  const std::string& getTyp() const { return typ; }
  const std::string& getFgColor() const { return fgcolor; }
  const std::string& getBgColor() const { return bgcolor; }
  const std::string& getTextColor() const { return textcolor; }
  const std::string& getFont() const { return font; }
  int getFontHeight() const { return fontHeight; }
  int getOffsetTop() const { return offsetTop; }
  int getOffsetBottom() const { return offsetBottom; }
  const tz::XmlElement& getXml() const { return xml; }

 private:
  void buildSVG();
  void drawText(std::string_view kind, std::string_view value);
  void drawFztyp(std::string_view value);
  void drawEinheitstyp(std::string_view value);
  void drawSchaden(std::string_view value);
  void drawIconBig(std::string_view value);
  void drawOwnSvg(std::string_view value);

  int height = 0;
  int width = 0;
  std::string typ;
  std::string fgcolor;
  std::string bgcolor;
  std::string textcolor;
  std::string font;
  int fontHeight = 0;
  int offsetTop = 0;
  int offsetBottom = 0;
  std::vector<std::string> svg;
  tz::XmlElement xml;
  bool built = false;
};

}  // namespace vek
