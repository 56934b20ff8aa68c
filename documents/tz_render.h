// The generator's front for the program's own code: SVG text and PNG
// pictures of a sign given as a reference (either form) or a description.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// A PNG file in memory (colour type 6, RGBA with 8 bits per channel, the
// background fully transparent) and its size.
struct TzPng {
  int width = 0;
  int height = 0;
  std::string data;  // the PNG file's bytes
};

class TVEKTZGen {
 public:
  // The SVG document (UTF-8, lines ended by CR LF) of the sign at size 100.
  // Errors propagate (tz::TzError).
  std::string GetSVGfromString(std::string_view sTZ);

  // The sign rendered AHeight pixels high; the width is
  // R(W × (AHeight / H)) + 1. Errors propagate (tz::TzError).
  TzPng GetPNGfromString(std::string_view sTZ, int AHeight);
};

// Renders an SVG document (its bytes as declared, here ISO-8859-1) into a
// transparent w × h picture, the aspect ratio kept and the drawing centred.
TzPng RenderSVGToPNG(int w, int h, std::string_view svgBytes);

// Selects the project's font configuration (FONTCONFIG_FILE, when unset,
// from fonts/fonts.conf beside the program). A desktop program calls it
// before it creates its application object.
void UseProjectFonts();

// Prepares the drawing toolkit once: the project's font configuration
// (FONTCONFIG_FILE, when unset, from fonts/fonts.conf beside the program),
// the offscreen platform (QT_QPA_PLATFORM, when unset) and the application
// object, unless the process has one already. Called by the renderer
// itself; callable early from a program's main.
void EnsureDrawingToolkit();

}  // namespace vek
