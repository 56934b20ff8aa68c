/*
 * Translates map colours in both directions. The stored numbers hold red in the lowest byte and
 * blue in the third, the reverse of CSS, so a hex colour has its pairs swapped on the way in.
 * Names lose their prefix towards CSS and get it back for the table lookup. Nothing is raised here
 * for an unreadable value: the result is an empty text towards CSS and "0" towards the map.
 */
#include "situation/kartenfarben.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/json.h"
#include "core/serveroptions.h"
#include "platform/text.h"

namespace vek {
namespace {

struct NamedColor {
  const char* name;
  std::int32_t value;
};

// As a signed 32-bit number, so system colours are negative: clWindow is -16777216 + 5 =
// -16777211.
constexpr std::int32_t kSys = -16777216;  // $FF000000: system colour base

// The 52 colour names the stored documents may hold.
constexpr NamedColor kColorNames[] = {
    {"clBlack", 0},
    {"clMaroon", 128},
    {"clGreen", 32768},
    {"clOlive", 32896},
    {"clNavy", 8388608},
    {"clPurple", 8388736},
    {"clTeal", 8421376},
    {"clGray", 8421504},
    {"clSilver", 12632256},
    {"clRed", 255},
    {"clLime", 65280},
    {"clYellow", 65535},
    {"clBlue", 16711680},
    {"clFuchsia", 16711935},
    {"clAqua", 16776960},
    {"clWhite", 16777215},
    {"clMoneyGreen", 12639424},
    {"clSkyBlue", 15780518},
    {"clCream", 15793151},
    {"clMedGray", 10789024},
    {"clNone", 536870911},
    {"clDefault", 536870912},
    {"clScrollBar", kSys + 0},
    {"clBackground", kSys + 1},
    {"clActiveCaption", kSys + 2},
    {"clInactiveCaption", kSys + 3},
    {"clMenu", kSys + 4},
    {"clWindow", kSys + 5},
    {"clWindowFrame", kSys + 6},
    {"clMenuText", kSys + 7},
    {"clWindowText", kSys + 8},
    {"clCaptionText", kSys + 9},
    {"clActiveBorder", kSys + 10},
    {"clInactiveBorder", kSys + 11},
    {"clAppWorkSpace", kSys + 12},
    {"clHighlight", kSys + 13},
    {"clHighlightText", kSys + 14},
    {"clBtnFace", kSys + 15},
    {"clBtnShadow", kSys + 16},
    {"clGrayText", kSys + 17},
    {"clBtnText", kSys + 18},
    {"clInactiveCaptionText", kSys + 19},
    {"clBtnHighlight", kSys + 20},
    {"cl3DDkShadow", kSys + 21},
    {"cl3DLight", kSys + 22},
    {"clInfoText", kSys + 23},
    {"clInfoBk", kSys + 24},
    {"clHotLight", kSys + 26},
    {"clGradientActiveCaption", kSys + 27},
    {"clGradientInactiveCaption", kSys + 28},
    {"clMenuHighlight", kSys + 29},
    {"clMenuBar", kSys + 30},
};

// A character of the text by its 1-based position, as far as it exists.
std::string_view CharsAt(std::string_view s, std::size_t pos1, std::size_t count) {
  // A range reaching past the end is shortened, not refused, which is why short hex colours still
  // give a number.
  if (pos1 - 1 >= s.size()) return {};
  return s.substr(pos1 - 1, count);
}

}  // namespace

std::string MapColorToCSS(std::string_view stored) {
  // The prefix counts only in lower case, and the rest is not looked up in the table: "clFoo"
  // gives "Foo".
  if (stored.substr(0, 2) == "cl") {
    std::string_view rest = stored.substr(2);
    if (rest == "WindowText") return "black";
    return std::string(rest);
  }
  const std::optional<std::int64_t> n = ParseWholeNumber(text::Trim(stored));
  // Checked before the cast, which would otherwise turn a larger number into a different colour.
  if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) return "";
  return ColorToHTML(static_cast<std::int32_t>(*n));
}

std::string CSSColorToMapColor(std::string_view css) {
  if (!css.empty() && css.front() == '#') {
    std::string hex;
    // Blue, green, red: "#ff8000" becomes 0080ff, which is 33023.
    hex += CharsAt(css, 6, 2);
    hex += CharsAt(css, 4, 2);
    hex += CharsAt(css, 2, 2);
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    // from_chars stops at the first character that is no hex digit and still reports success, so
    // the end is compared as well: ff00zz would otherwise pass as ff00.
    if (hex.empty() || ec != std::errc() || end != hex.data() + hex.size()) return "0";
    return std::to_string(value);
  }
  const std::string name = "cl" + std::string(css);
  for (const NamedColor& c : kColorNames)
    if (text::SameTextAscii(name, c.name)) return std::to_string(c.value);
  return "0";
}

}  // namespace vek
