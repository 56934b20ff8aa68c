/*
 * Turns a sign's description or reference into SVG text or a PNG by laying the sign out at size
 * 100 and, for a PNG, painting that SVG with Qt. GetPNGfromString derives the width from the
 * sign's proportions and hands Latin-1 bytes to RenderSVGToPNG, which paints a premultiplied
 * picture that BitmapToPNG converts to plain RGBA and encodes. The toolkit must exist before
 * anything is painted, so RenderSVGToPNG calls EnsureDrawingToolkit first; a process-wide mutex
 * then lets one render run at a time.
 */
#include "documents/tz_render.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "documents/tz_description.h"
#include "documents/tz_numbers.h"
#include "documents/tz_png.h"
#include "documents/tz_reference.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vek {
namespace {

std::mutex& RenderMutex() {
  static std::mutex m;
  return m;
}

// PNG of an ARGB32 (premultiplied) picture: alpha as painted, each colour
// channel un-premultiplied as R(c / a × 255); fully transparent pixels are
// written as zero.
TzPng BitmapToPNG(const QImage& bitmap) {
  // R(c / a × 255) for every alpha a and channel c, computed once.
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 256, 0);
    for (int a = 1; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) {
        // With a = 51 and c = 17 this gives 17 / 51 × 255 = 85, stored at 51 × 256 + 17. A channel
        // above its alpha, such as c = 102, would give 510 and is capped at 255 so that the byte
        // cast can't wrap.
        const tz::Coord v = tz::R(static_cast<double>(c) / a * 255.0);
        t[static_cast<std::size_t>(a) * 256 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
      }
    }
    return t;
  }();
  const int w = bitmap.width();
  const int h = bitmap.height();
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  std::uint8_t* dst = rgba.data();
  for (int y = 0; y < h; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
    for (int x = 0; x < w; ++x, dst += 4) {
      const QRgb p = src[x];
      const int a = qAlpha(p);
      if (a == 0) {
        dst[0] = dst[1] = dst[2] = dst[3] = 0;
        continue;
      }
      if (a == 255) {
        dst[0] = static_cast<std::uint8_t>(qRed(p));
        dst[1] = static_cast<std::uint8_t>(qGreen(p));
        dst[2] = static_cast<std::uint8_t>(qBlue(p));
        dst[3] = 255;
        continue;
      }
      const std::uint8_t* row = table.data() + static_cast<std::size_t>(a) * 256;
      auto un = [row](int ch) { return row[ch]; };
      dst[0] = un(qRed(p));
      dst[1] = un(qGreen(p));
      dst[2] = un(qBlue(p));
      dst[3] = static_cast<std::uint8_t>(a);
    }
  }
  return TzPng{w, h, tz::EncodePngRgba(w, h, rgba.data(), static_cast<std::size_t>(w) * 4)};
}

}  // namespace

void UseProjectFonts() {
  if (std::getenv("FONTCONFIG_FILE") != nullptr) return;
  std::error_code ec;
  const std::filesystem::path conf = paths::ProgramFolder() / "fonts" / "fonts.conf";
  if (std::filesystem::exists(conf, ec)) setenv("FONTCONFIG_FILE", conf.c_str(), 0);
}

void EnsureDrawingToolkit() {
  static std::once_flag once;
  std::call_once(once, [] {
    UseProjectFonts();
    // Qt picks its platform while the application object is constructed, so this has to be set
    // before that.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (QCoreApplication::instance() == nullptr) {
      // QGuiApplication keeps references to argc and argv, so they are static and outlive this
      // lambda.
      static int argc = 1;
      static char name[] = "vekweb";
      static char* argv[] = {name, nullptr};
      // Lives for the rest of the process; the renderer needs its fonts.
      new QGuiApplication(argc, argv);
    }
  });
}

TzPng RenderSVGToPNG(int w, int h, std::string_view svgBytes) {
  if (w < 1 || h < 1 || w > 16384 || h > 16384) throw tz::TzError("Ungültige Bildgröße");
  EnsureDrawingToolkit();
  std::lock_guard<std::mutex> lock(RenderMutex());
  QSvgRenderer renderer(QByteArray(svgBytes.data(), static_cast<qsizetype>(svgBytes.size())));
  if (!renderer.isValid()) throw tz::TzError("SVG konnte nicht gelesen werden");
  QImage bitmap(w, h, QImage::Format_ARGB32_Premultiplied);
  if (bitmap.isNull()) throw tz::TzError("Bild konnte nicht angelegt werden");
  // A new QImage has uninitialised pixels; without the fill, areas the drawing leaves bare would
  // show garbage.
  bitmap.fill(Qt::transparent);
  {
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Into (0, 0, w, h) with the aspect ratio kept, centred.
    const QSizeF size = renderer.defaultSize();
    QRectF target(0, 0, w, h);
    if (size.width() > 0 && size.height() > 0) {
      // The smaller ratio fits both sides: a 120 × 100 drawing in 241 × 200 gets scale 2, becomes
      // 240 × 200 and starts at x = 0.5.
      const double scale = std::min(w / size.width(), h / size.height());
      const double tw = size.width() * scale;
      const double th = size.height() * scale;
      target = QRectF((w - tw) / 2, (h - th) / 2, tw, th);
    }
    renderer.render(&painter, target);
  }
  return BitmapToPNG(bitmap);
}

std::string TVEKTZGen::GetSVGfromString(std::string_view sTZ) {
  TVekTaktZeichen sign(tz::ReadReference(sTZ), 100);
  return sign.getSVGText();
}

TzPng TVEKTZGen::GetPNGfromString(std::string_view sTZ, int AHeight) {
  TVekTaktZeichen sign(tz::ReadReference(sTZ), 100);
  // The document declares ISO-8859-1, so its bytes must match that before the SVG reader sees
  // them.
  const std::string svg = text::Utf8ToLatin1(sign.getSVGText());
  // The picture's size as the SVG reader reports it is the sign's W and H.
  const double ws = sign.getWidth();
  const double hs = sign.getHeight();
  if (hs <= 0) throw tz::TzError("Ungültige Bildgröße");
  // A 120 × 100 sign at AHeight 200 gives R(120 × 2) + 1 = 241. An AHeight of 0 passes here with w
  // = 1 and is rejected by RenderSVGToPNG.
  const tz::Coord w = tz::R(ws * (static_cast<double>(AHeight) / hs)) + 1;
  if (w < 1 || w > 16384) throw tz::TzError("Ungültige Bildgröße");
  return RenderSVGToPNG(static_cast<int>(w), AHeight, svg);
}

}  // namespace vek
