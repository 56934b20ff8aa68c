// The page canvas of the documents: a PDF file drawn page by page with a
// QPainter (Qt 6 Gui, offscreen). Reports, patient labels and the
// communication plan all draw on it. Text stays text: the fonts used are
// embedded as subsets; nothing is drawn as a picture of a page.
//
// Units: the canvas works in the units of its page setup. A4 pages
// (PdfPageSetup::A4) have 96 units per inch, so one unit is 0.75 pt and an
// A4 page is about 794 x 1123 units (1123 x 794 in landscape); custom page
// sizes (PdfPageSetup::Points) have 72 units per inch, one unit per point.
// The origin is the top left corner of the paper; there are no margins.
// Font sizes are given in points and keep their real size on every setup.
//
// Threads: a canvas belongs to the thread that made it; the documents make
// and draw theirs on the document thread (documents/document_thread.h) while
// the service's report mutex is held.
#pragma once

#include <QBuffer>
#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vek {

struct PdfPageSetup {
  // A4 in portrait or landscape, 96 units per inch.
  static PdfPageSetup A4(bool landscape);
  // A page of width x height points, 72 units per inch.
  static PdfPageSetup Points(double width, double height);

  bool a4 = true;
  bool landscape = false;
  double widthPt = 0;   // custom size only
  double heightPt = 0;  // custom size only
  int resolution = 96;  // device units per inch
  double scale = 1;     // device units per canvas unit
};

// The document settings written into the PDF's information dictionary.
struct PdfInfo {
  std::string title;
  std::string author;
};

// A font of the documents by family (resolved through the project's
// fontconfig aliases: "Arial" and "Tahoma" draw Liberation Sans) and size
// in points.
QFont DocumentFont(std::string_view family, double pointSize, bool bold = false);

class PdfCanvas {
 public:
  // Begins the document with its first page; raises std::runtime_error
  // when the painter cannot begin.
  explicit PdfCanvas(const PdfPageSetup& setup, const PdfInfo& info = {});
  ~PdfCanvas();
  PdfCanvas(const PdfCanvas&) = delete;
  PdfCanvas& operator=(const PdfCanvas&) = delete;

  // The painter of the current page, origin top left, in device units:
  // canvas units times Scale() (1 on A4 pages). Qt lays text out at the
  // device's resolution, so text is drawn unscaled for exact glyph places.
  QPainter& Painter() { return painter_; }
  double Scale() const { return scale_; }
  // Ends the current page and begins the next one; raises when it fails.
  void NewPage();
  // Pages begun so far (1 after construction).
  int Pages() const { return pages_; }
  // The page's size in canvas units.
  QSizeF PageSize() const;

  // Text in one line inside rect, at its top, aligned left, right or
  // centred (Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter), clipped to
  // the rect: a label of a form. The text is UTF-8.
  void TextInRect(const QRectF& rect, std::string_view text, const QFont& font,
                  Qt::Alignment horizontal = Qt::AlignLeft);
  // Text written into rect with word wrap from its top, aligned left or
  // centred, clipped to the rect (a text box of a drawn page).
  void TextWrapped(const QRectF& rect, std::string_view text, const QFont& font,
                   Qt::Alignment horizontal = Qt::AlignLeft);
  // Text with its top left corner at (x, y), not clipped.
  void TextAt(double x, double y, std::string_view text, const QFont& font);
  // A filled rectangle without outline.
  void Fill(const QRectF& rect, const QColor& colour);

  // Ends the document and gives the PDF file's bytes (title and author in
  // the information dictionary). The canvas cannot draw afterwards.
  std::string Finish();

 private:
  QRectF Device(const QRectF& rect) const;
  void ClippedText(const QRectF& rect, std::string_view text, const QFont& font, int flags);

  QBuffer buffer_;
  std::unique_ptr<QPdfWriter> writer_;
  QPainter painter_;
  PdfInfo info_;
  double scale_ = 1;
  int pages_ = 1;
  bool finished_ = false;
};

// Writes a document's bytes to a file, replacing one of that name but never
// writing through a symbolic link; a file left half-written is removed.
// Raises std::runtime_error with the system's reason.
void WritePdfFile(const std::filesystem::path& file, std::string_view bytes);

// The PDF with an author added to its information dictionary, as an
// incremental update (the bytes before stay as they are). Raises
// std::runtime_error when the file has no classic trailer.
std::string AddPdfAuthor(std::string pdf, std::string_view author);

}  // namespace vek
