// The symbol assistant's state (what its lists, edits and colour buttons
// hold) and the description composed from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "documents/assistent/tz_assistent_tables.h"

namespace vek::tza {

inline constexpr std::uint32_t kRot = 0xff0000;
inline constexpr std::uint32_t kGelb = 0xffff00;
inline constexpr std::uint32_t kWeiss = 0xffffff;
inline constexpr std::uint32_t kSchwarz = 0x000000;

// Colours as 0xRRGGBB; the font size as the list's item text. Every page
// starts with its base form's default colours.
struct TzStyle {
  std::uint32_t bgcolor = kWeiss;
  std::uint32_t fgcolor = kSchwarz;
  std::string fontSize{kFontSizeDefault};
};

struct TzFahrzeugPage {
  std::string symbol{kKeinSymbol};
  std::string art{kFzArtDefault};
  std::string haupttext, funktion, rufname, traeger;
  TzStyle style{kRot, kSchwarz};
};

struct TzEinheitPage {
  std::string symbol{kKeinSymbol};
  std::string etyp{kEinheitETypDefault};
  std::string sonstige{kStandard};
  std::string haupttext, nebentext, funktion, rufname, traeger;
  TzStyle style{kRot, kSchwarz};
};

struct TzGefahrPage {
  std::string art{kGefahrArtDefault};
  std::string actual{kGefahrActualDefault};
  std::string status{kGefahrStatusDefault};
  std::string schrift;
  TzStyle style;
};

struct TzPersonPage {
  std::string symbol{kKeinSymbol};
  std::string text;
  TzStyle style;
};

struct TzStellePage {
  std::string art{kStelleOrtsfest};
  std::string symbol{kKeinSymbol};
  std::string eigen{kStandard};
  std::string text;
  TzStyle style;
};

struct TzGebaeudePage {
  std::string symbol{kKeinSymbol};
  std::string text, traeger;
  TzStyle style;
};

// Command post, watercraft and measure: one text each.
struct TzTextPage {
  std::string text;
  TzStyle style;
};

struct TzAssistentState {
  std::string grundform;  // the base-form word; empty until one is chosen
  TzFahrzeugPage fahrzeug;
  TzEinheitPage einheit;
  TzTextPage fuehrungsstelle{{}, {kGelb, kSchwarz}};
  TzStellePage stelle;
  TzGebaeudePage gebaeude;
  TzGefahrPage gefahr;
  TzTextPage massnahme{{}, {kGelb, kSchwarz}};
  TzTextPage wasserfz{{}, {kRot, kSchwarz}};
  TzPersonPage person;
};

// "#" and six lower-case hexadecimal digits, red, green, blue.
std::string convert_color(std::uint32_t rgb);

// The fontsize value of a font-size item; empty for an unknown item.
std::string getFontSizeFromString(std::string_view item);

// The description of the chosen base form: "<" element attributes ">",
// "<>" without a base form. forPreview writes a station's text as
// text_stelle (the finished description carries it as text_person).
std::string makeGenString(const TzAssistentState& state, bool forPreview);

}  // namespace vek::tza
