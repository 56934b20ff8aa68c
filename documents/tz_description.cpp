/*
 * Reads the description of a sign and fixes its canvas before anything is drawn. The constructor
 * works in layers: defaults and properties first, then the sign type, then the bands for marks.
 * Later layers overwrite or add to earlier ones, so their order matters. Drawing waits until
 * getSVG is first called, and getSVGText joins the lines kept there.
 */
#include "documents/tz_description.h"

#include "documents/tz_reference.h"
#include "platform/text.h"

namespace vek {
namespace {

// A property that counts as absent when it is missing or empty (first
// occurrence).
const std::string* Property(const tz::XmlElement& xml, std::string_view name) {
  const std::string* v = xml.Find(name);
  return (v != nullptr && !v->empty()) ? v : nullptr;
}

}  // namespace

TVekTaktZeichen::TVekTaktZeichen(std::string_view eigenschaften, int size) {
  using tz::R;
  const std::string normalised = tz::NormaliseColours(eigenschaften);
  xml = tz::ReadRootElement(normalised);
  typ = xml.name;

  const double s = size;
  height = size;
  offsetTop = 0;
  offsetBottom = 0;
  font = "Arial";

  // Width rule: percent of the size when `width` is given.
  const std::string* widthValue = Property(xml, "width");
  width = widthValue ? static_cast<int>(R(tz::StrToInt(*widthValue) * s / 100.0)) : size;

  const std::string* bg = Property(xml, "bgcolor");
  const std::string* fg = Property(xml, "fgcolor");
  const std::string* tc = Property(xml, "textcolor");
  bgcolor = bg ? *bg : "white";
  fgcolor = fg ? *fg : "#000001";
  // Falls back to the foreground colour as settled just above, so a given fgcolor also colours the
  // text.
  textcolor = tc ? *tc : fgcolor;

  const std::string* fontsize = Property(xml, "fontsize");
  fontHeight = fontsize ? tz::StrToInt(*fontsize) : static_cast<int>(R(0.55 * s));

  const std::string t = text::AsciiLower(typ);
  auto wide = [&](double f) { return static_cast<int>(R(f * s)); };
  // A type that sets a width here overrides the `width` property. It lasts only for "stelledach"
  // and for types not in this chain.
  if (t == "einheit") {
    width = wide(1.7);
  } else if (t == "null") {
    width = size;
  } else if (t == "befehlsstelle") {
    width = wide(1.7);
    height = tz::CheckedAdd(size, 20);
    offsetBottom = 20;
  } else if (t == "massnahme" || t == "massnahme2") {
    width = wide(1.2);
    offsetTop = 30;
  } else if (t == "gefahr") {
    width = wide(1.2);
  } else if (t == "gebäude") {
    width = wide(1.5);
    height = tz::CheckedAdd(size, 15);
    offsetTop = 35;
  } else if (t == "fahrzeug") {
    width = wide(1.7);
    height = tz::CheckedAdd(size, 24);
    offsetTop = 24;
  } else if (t == "hubschrauber") {
    width = wide(1.3);
  } else if (t == "container") {
    width = wide(1.7);
    offsetTop = 10;
  } else if (t == "stelledach") {
    height = tz::CheckedAdd(size, 15);
    offsetTop = 20;
  } else if (t == "ellipse") {
    width = tz::CheckedAdd(size, size);
  } else if (t == "iconbrand") {
    width = wide(1.7);
  }

  // Marks above and below the frame reserve their bands.
  if (const std::string* et = Property(xml, "einheitstyp")) {
    const std::string e = text::AsciiLower(*et);
    if (e == "staffel") {
      // The offset is replaced but the height grows. A "fahrzeug" of size 100 goes from offset 24
      // and height 124 to 48 and 172.
      offsetTop = 48;
      height = tz::CheckedAdd(height, 48);
    } else if (e == "trupp" || e == "gruppe" || e == "zug" || e == "verband1" || e == "verband2" ||
               e == "verband3") {
      offsetTop = 27;
      height = tz::CheckedAdd(height, 27);
    }
  }
  // Any non-empty value reserves the band, whether or not the keyword is known. A "befehlsstelle"
  // of size 100 goes from bottom offset 20 and height 120 to 25 and 145.
  if (Property(xml, "fztyp") != nullptr) {
    offsetBottom = 25;
    height = tz::CheckedAdd(height, 25);
  }
}

const std::vector<std::string>& TVekTaktZeichen::getSVG() {
  if (!built) {
    buildSVG();
    // Set only after buildSVG has returned, so a call that raised is followed by a new attempt.
    built = true;
  }
  return svg;
}

std::string TVekTaktZeichen::getSVGText() {
  std::string out;
  for (const auto& line : getSVG()) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace vek
