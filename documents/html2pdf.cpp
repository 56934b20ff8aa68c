#include "documents/html2pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/logfile.h"
#include "documents/document_thread.h"
#include "documents/html_images.h"
#include "documents/html_pages.h"
#include "platform/clock.h"
#include "platform/germanformat.h"

namespace vek {

namespace {

std::mutex& SourceMutex() {
  static std::mutex m;
  return m;
}

HtmlImageSource& ImageSourceSlot() {
  static HtmlImageSource source;
  return source;
}

HtmlImageSource CurrentImageSource() {
  std::lock_guard<std::mutex> lock(SourceMutex());
  return ImageSourceSlot();
}

// A report's document: images come from the image source by token, every
// other resource (style sheets, background pictures) is refused, so the
// layout never reads a file by itself.
class ReportDocument : public QTextDocument {
 public:
  ReportDocument(std::vector<std::string> sources, HtmlImageSource imageSource)
      : sources_(std::move(sources)), imageSource_(std::move(imageSource)) {}

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::StyleSheetResource) return QVariant(QString());
    if (type != QTextDocument::ImageResource) return QVariant();
    const long long n = ImageTokenNumber(name.toString().toStdString());
    if (n < 0 || static_cast<std::size_t>(n) >= sources_.size()) return Blank();
    auto cached = images_.find(n);
    if (cached == images_.end()) {
      QImage image;
      if (imageSource_) {
        if (auto bytes = imageSource_(sources_[static_cast<std::size_t>(n)])) {
          image = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()),
                                   static_cast<int>(bytes->size()));
        }
      }
      cached = images_.emplace(n, image.isNull() ? BlankImage() : image).first;
    }
    return QVariant(cached->second);
  }

 private:
  // A picture that could not be loaded takes no room of its own.
  static QImage BlankImage() {
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return blank;
  }
  static QVariant Blank() { return QVariant(BlankImage()); }

  std::vector<std::string> sources_;
  HtmlImageSource imageSource_;
  std::map<long long, QImage> images_;
};

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

namespace {
std::string DrawReport(std::string_view html, bool landscape, const PdfInfo& info);
}  // namespace

void SetHtmlImageSource(HtmlImageSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  ImageSourceSlot() = std::move(source);
}

ReportGeometry ReportPageGeometry(bool landscape) {
  if (landscape) return ReportGeometry{985, 640, 1160, 800};
  return ReportGeometry{695, 1000, 842, 1120};
}

std::string htmltopdf(std::string_view html, bool landscape, const PdfInfo& info) {
  return RunOnDocumentThread([&] { return DrawReport(html, landscape, info); });
}

namespace {

std::string DrawReport(std::string_view html, bool landscape, const PdfInfo& info) {
  const ReportGeometry g = ReportPageGeometry(landscape);
  PdfCanvas canvas(PdfPageSetup::A4(landscape), info);

  TokenizedHtml tokens = TokenizeImageSources(html);
  ReportDocument document(std::move(tokens.sources), CurrentImageSource());
  // Laid out with the PDF's own metrics, so what is measured is what is drawn.
  document.documentLayout()->setPaintDevice(canvas.Painter().device());
  document.setDefaultFont(DocumentFont("Times New Roman", 12));
  document.setDocumentMargin(8);
  // The width first: the text is laid out once, at the width it is drawn at.
  document.setTextWidth(g.layoutWidth);
  document.setHtml(QString::fromUtf8(tokens.html.data(), static_cast<qsizetype>(tokens.html.size())));

  const std::vector<double> starts = PageStarts(document, g.layoutHeight, kMaxReportPages);
  const double end = document.documentLayout()->documentSize().height();
  if (starts.size() > kMaxReportPages)
    throw std::runtime_error("Der Bericht hat mehr als " + std::to_string(kMaxReportPages) + " Seiten");
  const int n = static_cast<int>(starts.size());
  const QFont footer = DocumentFont("Liberation Sans", 9);
  QPainter& p = canvas.Painter();
  for (int i = 0; i < n; ++i) {
    if (i > 0) canvas.NewPage();
    const double top = starts[static_cast<std::size_t>(i)];
    const double bottom = i + 1 < n ? starts[static_cast<std::size_t>(i) + 1] : std::max(end, top);
    p.save();
    p.translate(50, 50 - top);
    document.drawContents(&p, QRectF(-50, top, 2000, std::min(bottom - top, g.layoutHeight)));
    p.restore();
    canvas.Fill(QRectF(0, 0, 2000, 50), Qt::white);
    canvas.Fill(QRectF(0, g.H - 50, 2000, 2000), Qt::white);
    // The time of each page as it is drawn.
    const std::tm now = clock::LocalTime(clock::Now());
    canvas.TextAt(55, g.H - 45, "Seite " + std::to_string(i + 1) + " / " + std::to_string(n), footer);
    canvas.TextAt(g.W - 230, g.H - 45,
                  "Erstellt: " + german::FormatDate(now) + " " + TwoDigits(now.tm_hour) + ":" + TwoDigits(now.tm_min),
                  footer);
  }
  return canvas.Finish();
}

}  // namespace

void html2pdffile(const std::filesystem::path& file, std::string_view html, bool landscape,
                  const PdfInfo& info) {
  try {
    const std::string pdf = htmltopdf(html, landscape, info);
    WritePdfFile(file, pdf);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler HTML2PDF: ") + e.what());
  } catch (...) {
    addlogsync("Fehler HTML2PDF: Unbekannter Fehler");
  }
}

}  // namespace vek
