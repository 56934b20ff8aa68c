// Contact sheet of the tactical symbols: every base shape, every damage
// overlay and every inner icon, each in the unit frame, the vehicle frame
// and the place circle (and in the frame it is meant for), labelled, as one
// PNG for review.
//
//   symbol_contactsheet <out.png> [--only <keyword>...] [--columns N] [--height PX]
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "documents/tz_canvas.h"
#include "documents/tz_render.h"

namespace {

// descriptions and captions run in parallel: the drawing loop takes the caption by the index of
// the description, so both must grow together.
struct Cell {
  std::string label;        // keyword shown below the row
  std::vector<std::string> descriptions;
  std::vector<std::string> captions;
};

std::string Quote(std::string_view v) { return "\"" + std::string(v) + "\""; }

// The frame a keyword is meant for, besides the three standard ones.
std::string NativeFrame(std::string_view kind, std::string_view keyword) {
  const std::string k(keyword);
  // Prefixes and substrings stand for whole families of overlay keywords here; what matches none
  // of them falls through to the building.
  if (kind == "schaden") {
    if (k.rfind("person", 0) == 0 || k.rfind("ptransport", 0) == 0) {
      return k.rfind("ptransport", 0) == 0 ? "persontransport" : "person";
    }
    if (k == "elektro" || k == "wasser" || k == "gebiet_ueberschwemmt") return k == "gebiet_ueberschwemmt" ? "ellipse" : "gefahr";
    // The result is set right after the opening bracket of a description, so it may bring
    // attributes of its own along with the shape's name.
    if (k == "tierverletzt" || k == "tiertot" || k.find("brand") != std::string::npos) return "cleared width=\"120\"";
    return "gebäude";
  }
  // From here on the keyword is an inner icon. "brand" must match in full here, while among the
  // overlays it may stand anywhere in the keyword.
  if (k.rfind("stelledach", 0) == 0) return "stelledach";
  if (k == "brand" || k == "entschaerfen_small") return "gefahr";
  if (k == "verpflegung_stelle" || k == "bereitstellung" || k == "betreuungkreis" || k == "unterkunft_small" ||
      k.rfind("stelle_", 0) == 0 || k == "ablage" || k == "sammelplatz") {
    return "stelledach";
  }
  return "gebäude";
}

// Builds the four descriptions of one keyword, three in the standard frames and one in the frame
// from NativeFrame. Kind is used as the attribute's name, so iconbig with brand gives as its last
// one a gefahr shape with iconbig="brand".
Cell MakeCell(std::string_view kind, std::string_view keyword) {
  Cell cell;
  cell.label = std::string(kind) + "=" + std::string(keyword);
  const std::string attr = " " + std::string(kind) + "=" + Quote(keyword);
  const std::string extra = (keyword == "krankenhaus") ? " iconbig=\"rettung\"" : "";
  const std::vector<std::pair<std::string, std::string>> frames = {
      {"einheit", "einheit"},
      {"fahrzeug fztyp=\"land\"", "fahrzeug"},
      {"kreis", "kreis"},
      {NativeFrame(kind, keyword), "native"},
  };
  for (const auto& [frame, caption] : frames) {
    cell.descriptions.push_back("<" + frame + attr + extra + " bgcolor=\"#fff4c8\"/>");
    // The caption is the shape's name without its attributes: the vehicle frame has its first
    // blank at 8 and is cut to "fahrzeug", while "kreis" has none and stays whole.
    const std::size_t blank = frame.find(' ');
    cell.captions.push_back(blank == std::string::npos ? frame : frame.substr(0, blank));
  }
  return cell;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <out.png> [--only keyword...] [--columns N] [--height PX]\n", argv[0]);
    return 2;
  }
  const std::string outFile = argv[1];
  std::vector<std::string> only;
  int columns = 3;
  int symbolHeight = 90;
  // An argument that fits no branch is passed over without a message, and so is --columns or
  // --height as the last word. --only takes words up to the next one that begins with a dash, so
  // other options may follow its list.
  for (int k = 2; k < argc; ++k) {
    if (std::strcmp(argv[k], "--columns") == 0 && k + 1 < argc) {
      // At least 1, because the row count and the cell positions divide by it.
      columns = std::max(1, std::atoi(argv[++k]));
    } else if (std::strcmp(argv[k], "--height") == 0 && k + 1 < argc) {
      symbolHeight = std::max(20, std::atoi(argv[++k]));
    } else if (std::strcmp(argv[k], "--only") == 0) {
      while (k + 1 < argc && argv[k + 1][0] != '-') only.emplace_back(argv[++k]);
    }
  }
  vek::EnsureDrawingToolkit();

  std::vector<Cell> cells;
  // Without --only everything is wanted; otherwise the keyword must match in full. The words
  // "base" and "marks" are asked for below as well and choose a whole group.
  auto wanted = [&](std::string_view keyword) {
    if (only.empty()) return true;
    for (const auto& o : only) {
      if (o == keyword) return true;
    }
    return false;
  };
  // Base shapes with a text, then every overlay and every icon.
  {
    std::vector<std::string_view> shapes = vek::tz::BaseShapeTypes();
    // Four shapes share a cell because a cell is four slots wide; 10 shapes make groups from 0, 4
    // and 8, the last with two. The groups are formed before the filter, so --only can leave a
    // cell with fewer than four.
    for (std::size_t start = 0; start < shapes.size(); start += 4) {
      Cell cell;
      cell.label = "base shapes";
      for (std::size_t k = start; k < std::min(start + 4, shapes.size()); ++k) {
        if (!wanted(shapes[k]) && !wanted("base")) continue;
        cell.descriptions.push_back("<" + std::string(shapes[k]) + " bgcolor=\"#fff4c8\" text_high=\"Ab\"/>");
        cell.captions.emplace_back(shapes[k]);
      }
      // A group the filter has emptied must not take up a place on the sheet.
      if (!cell.descriptions.empty()) cells.push_back(cell);
    }
  }
  // These cells belong to no single keyword, so with --only they appear just when "marks" is
  // named.
  if (only.empty() || wanted("marks")) {
    for (auto et : vek::tz::EinheitstypKeywords()) {
      Cell cell;
      cell.label = "einheitstyp=" + std::string(et);
      cell.descriptions.push_back("<einheit einheitstyp=\"" + std::string(et) + "\" text=\"1/2\"/>");
      cell.captions.push_back("einheit");
      cell.descriptions.push_back("<fahrzeug einheitstyp=\"" + std::string(et) + "\" fztyp=\"kette\"/>");
      cell.captions.push_back("fahrzeug kette");
      cells.push_back(cell);
    }
    Cell wheels;
    wheels.label = "fztyp";
    for (auto fz : vek::tz::FztypKeywords()) {
      wheels.descriptions.push_back("<fahrzeug fztyp=\"" + std::string(fz) + "\" text_fzg=\"LF\"/>");
      wheels.captions.emplace_back(fz);
    }
    cells.push_back(wheels);
  }
  // Overlays and icons are filtered with the same list, so a keyword found in both gives two
  // cells, told apart by the kind in their label.
  for (auto s : vek::tz::SchadenKeywords()) {
    if (wanted(s)) cells.push_back(MakeCell("schaden", s));
  }
  for (auto i : vek::tz::IconKeywords()) {
    if (wanted(i)) cells.push_back(MakeCell("iconbig", i));
  }

  // A slot is a little over twice as wide as a symbol is high, which leaves room for wide shapes.
  // At the default height of 90 a slot is 190 wide, a cell 4 * 190 + 10 = 770 wide and 90 + 14 +
  // 20 + 16 = 140 high.
  const int slotW = symbolHeight * 2 + 10;
  const int captionH = 14;
  const int labelH = 20;
  const int cellW = 4 * slotW + 10;
  const int cellH = symbolHeight + captionH + labelH + 16;
  // Rounds up so that a last row that is not full gets its place: 10 cells in 3 columns give 12 /
  // 3 = 4 rows. Without any cell the sheet has height 0, and saving it fails.
  const int rows = static_cast<int>((cells.size() + columns - 1) / columns);
  QImage sheet(columns * cellW, rows * cellH, QImage::Format_ARGB32);
  sheet.fill(QColor(0xd8, 0xd8, 0xd8));
  QPainter painter(&sheet);
  QFont font("Liberation Sans");
  font.setPixelSize(12);
  painter.setFont(font);
  int failures = 0;
  for (std::size_t n = 0; n < cells.size(); ++n) {
    // Cells fill the sheet row by row: with 3 columns, cell 7 stands in column 1 of row 2, at x
    // 770 and y 280 with the default height.
    const int cx = static_cast<int>(n % columns) * cellW;
    const int cy = static_cast<int>(n / columns) * cellH;
    painter.fillRect(cx + 4, cy + 4, cellW - 8, cellH - 8, QColor(0xb4, 0xc8, 0xdc));
    const Cell& cell = cells[n];
    for (std::size_t k = 0; k < cell.descriptions.size(); ++k) {
      const int sx = cx + 8 + static_cast<int>(k) * slotW;
      // A symbol that throws is reported and counted but does not end the run; its slot stays
      // empty above its caption, and the rest of the sheet is still drawn.
      try {
        vek::TVEKTZGen gen;
        const vek::TzPng png = gen.GetPNGfromString(cell.descriptions[k], symbolHeight);
        QImage img;
        img.loadFromData(reinterpret_cast<const uchar*>(png.data.data()), static_cast<int>(png.data.size()), "PNG");
        // Symbols differ in width, so each is centred in its slot.
        painter.drawImage(sx + (slotW - img.width()) / 2, cy + 8, img);
      } catch (const std::exception& e) {
        ++failures;
        std::fprintf(stderr, "%s: %s\n", cell.descriptions[k].c_str(), e.what());
      }
      painter.setPen(Qt::black);
      painter.drawText(QRect(sx, cy + 8 + symbolHeight, slotW, captionH), Qt::AlignCenter,
                       QString::fromStdString(cell.captions[k]));
    }
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(cx + 8, cy + 8 + symbolHeight + captionH, cellW - 16, labelH), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(cell.label));
    // The captions of the next cell are drawn with the painter's current font, so the bold one
    // must be taken back.
    painter.setFont(font);
  }
  // The painter has to let go of the image before it is saved.
  painter.end();
  if (!sheet.save(QString::fromStdString(outFile), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", outFile.c_str());
    return 1;
  }
  std::printf("%s: %zu entries, %d x %d px\n", outFile.c_str(), cells.size(), sheet.width(), sheet.height());
  // The sheet is written even if symbols failed, so a 1 here does not mean that the file is
  // missing.
  return failures == 0 ? 0 : 1;
}
