#include "core/syscolors.h"

namespace vek {
namespace {

// Written as $RRGGBB for reading; converted below.
constexpr std::uint32_t kSystemRGB[] = {
    0xC8C8C8,  // 0 ScrollBar
    0x000000,  // 1 Background
    0x99B4D1,  // 2 ActiveCaption
    0xBFCDDB,  // 3 InactiveCaption
    0xF0F0F0,  // 4 Menu
    0xFFFFFF,  // 5 Window
    0x646464,  // 6 WindowFrame
    0x000000,  // 7 MenuText
    0x000000,  // 8 WindowText
    0x000000,  // 9 CaptionText
    0xB4B4B4,  // 10 ActiveBorder
    0xF4F7FC,  // 11 InactiveBorder
    0xABABAB,  // 12 AppWorkSpace
    0x0078D7,  // 13 Highlight
    0xFFFFFF,  // 14 HighlightText
    0xF0F0F0,  // 15 BtnFace
    0xA0A0A0,  // 16 BtnShadow
    0x6D6D6D,  // 17 GrayText
    0x000000,  // 18 BtnText
    0x000000,  // 19 InactiveCaptionText
    0xFFFFFF,  // 20 BtnHighlight
    0x696969,  // 21 3DDkShadow
    0xE3E3E3,  // 22 3DLight
    0x000000,  // 23 InfoText
    0xFFFFE1,  // 24 InfoBk
    0x000000,  // 25 (not used)
    0x0066CC,  // 26 HotLight
    0xB9D1EA,  // 27 GradientActiveCaption
    0xD7E4F2,  // 28 GradientInactiveCaption
    0x3399FF,  // 29 MenuHighlight
    0xF0F0F0,  // 30 MenuBar
};

}  // namespace

std::uint32_t SystemColorRGB(int index) {
  if (index < 0 || index >= static_cast<int>(sizeof kSystemRGB / sizeof kSystemRGB[0])) return 0;
  std::uint32_t rgb = kSystemRGB[index];
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

std::uint32_t ColorToRGB(std::int32_t color) {
  auto u = static_cast<std::uint32_t>(color);
  if ((u & 0xFF000000u) == 0xFF000000u) return SystemColorRGB(static_cast<int>(u & 0xFF));
  return u & 0x00FFFFFFu;
}

}  // namespace vek
