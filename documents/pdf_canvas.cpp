/*
 * Draws text and filled areas into a PDF held in memory and hands out its bytes. The constructor
 * ties buffer, writer and painter together and opens the first page; the drawing methods take
 * canvas units, which Device turns into device units. Finish closes the painter, then the writer,
 * and only then reads the buffer. WritePdfFile is separate and puts finished bytes on disk.
 */
#include "documents/pdf_canvas.h"

#include <fcntl.h>
#include <unistd.h>

#include <QPageLayout>
#include <QPageSize>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "documents/tz_render.h"

namespace vek {

namespace {

QString ToQString(std::string_view utf8) {
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

PdfPageSetup PdfPageSetup::A4(bool landscape) {
  PdfPageSetup s;
  s.a4 = true;
  s.landscape = landscape;
  s.resolution = 96;
  return s;
}

PdfPageSetup PdfPageSetup::Points(double width, double height) {
  PdfPageSetup s;
  s.a4 = false;
  s.widthPt = width;
  s.heightPt = height;
  // At 720 units per inch a point is 10 device units, so resolution and scale must change
  // together: a width of 153 pt becomes 1530 units.
  s.resolution = 720;
  s.scale = 10;
  return s;
}

QFont DocumentFont(std::string_view family, double pointSize, bool bold) {
  QFont font(ToQString(family));
  font.setPointSizeF(pointSize);
  font.setBold(bold);
  font.setKerning(false);  // the same advance for a glyph wherever it stands
  return font;
}

PdfCanvas::PdfCanvas(const PdfPageSetup& setup, const PdfInfo& info) : info_(info), scale_(setup.scale) {
  EnsureDrawingToolkit();
  buffer_.open(QIODevice::WriteOnly);
  // The writer keeps a pointer to buffer_. The members are declared as buffer, writer, painter, so
  // they are destroyed in the reverse order and none outlives what it writes to.
  writer_ = std::make_unique<QPdfWriter>(&buffer_);
  writer_->setResolution(setup.resolution);
  writer_->setCreator(QStringLiteral("VEKweb"));
  writer_->setTitle(ToQString(info.title));
  const QPageSize size = setup.a4 ? QPageSize(QPageSize::A4)
                                  : QPageSize(QSizeF(setup.widthPt, setup.heightPt),
                                              QPageSize::Point, QString(), QPageSize::ExactMatch);
  // Set before the painter begins, since the first page is begun with the layout in force at that
  // moment.
  writer_->setPageLayout(QPageLayout(size,
                                     setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
  if (!painter_.begin(writer_.get())) throw std::runtime_error("PDF-Seite kann nicht angelegt werden");
  painter_.setRenderHint(QPainter::Antialiasing);
  painter_.setRenderHint(QPainter::TextAntialiasing);
}

QRectF PdfCanvas::Device(const QRectF& rect) const {
  return QRectF(rect.x() * scale_, rect.y() * scale_, rect.width() * scale_, rect.height() * scale_);
}

PdfCanvas::~PdfCanvas() {
  // Still active when an exception kept Finish from running; the painter must end while its writer
  // exists.
  if (painter_.isActive()) painter_.end();
}

void PdfCanvas::NewPage() {
  // finished_ is asked first because Finish resets writer_, which would then be null here.
  if (finished_ || !writer_->newPage()) throw std::runtime_error("Neue PDF-Seite nicht möglich");
  ++pages_;
}

QSizeF PdfCanvas::PageSize() const {
  // Needs the writer, so it may be called only before Finish.
  const QSizeF device = writer_->pageLayout().fullRectPixels(writer_->resolution()).size();
  return QSizeF(device.width() / scale_, device.height() / scale_);
}

void PdfCanvas::TextInRect(const QRectF& rect, std::string_view text, const QFont& font,
                           Qt::Alignment horizontal) {
  ClippedText(rect, text, font, static_cast<int>(horizontal | Qt::AlignTop | Qt::TextSingleLine));
}

void PdfCanvas::TextWrapped(const QRectF& rect, std::string_view text, const QFont& font,
                            Qt::Alignment horizontal) {
  ClippedText(rect, text, font, static_cast<int>(horizontal | Qt::AlignTop | Qt::TextWordWrap));
}

void PdfCanvas::ClippedText(const QRectF& rect, std::string_view text, const QFont& font, int flags) {
  painter_.save();
  painter_.setFont(font);
  painter_.setPen(Qt::black);
  // Intersecting keeps a clip the caller has set in force, and the restore below drops this one
  // again.
  painter_.setClipRect(Device(rect), Qt::IntersectClip);
  painter_.drawText(Device(rect), flags, ToQString(text));
  painter_.restore();
}

void PdfCanvas::TextAt(double x, double y, std::string_view text, const QFont& font) {
  painter_.save();
  painter_.setFont(font);
  painter_.setPen(Qt::black);
  // The oversized rectangle only gives the text room. Drawing into a rectangle with AlignTop makes
  // y the top of the line; drawing at a point would make it the baseline.
  painter_.drawText(Device(QRectF(x, y, 100000, 10000)),
                    static_cast<int>(Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine),
                    ToQString(text));
  painter_.restore();
}

void PdfCanvas::Fill(const QRectF& rect, const QColor& colour) { painter_.fillRect(Device(rect), colour); }

std::string PdfCanvas::Finish() {
  if (finished_) throw std::runtime_error("PDF-Dokument ist bereits abgeschlossen");
  // Set before the steps that can fail, so a failed Finish cannot be repeated.
  finished_ = true;
  if (!painter_.end()) throw std::runtime_error("PDF-Dokument kann nicht abgeschlossen werden");
  writer_.reset();  // flushes the document into the buffer
  std::string pdf(buffer_.data().constData(), static_cast<std::size_t>(buffer_.data().size()));
  if (pdf.empty()) throw std::runtime_error("PDF-Dokument ist leer");
  if (!info_.author.empty()) pdf = AddPdfAuthor(std::move(pdf), info_.author);
  return pdf;
}

void WritePdfFile(const std::filesystem::path& file, std::string_view bytes) {
  // O_TRUNC empties an existing file at once, so a later failure costs the old content too.
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("Datei \"" + file.string() + "\" kann nicht geschrieben werden: " +
                             std::strerror(errno));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take fewer bytes than asked, and the loop goes on with the rest; a result of 0
    // counts as failure, as the loop might otherwise never end.
    if (n <= 0) {
      // Saved first because close and unlink may change errno.
      const int err = errno;
      ::close(fd);
      ::unlink(file.c_str());
      throw std::runtime_error("Datei \"" + file.string() + "\" kann nicht geschrieben werden: " +
                               std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts as well.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(file.c_str());
    throw std::runtime_error("Datei \"" + file.string() + "\" kann nicht geschrieben werden: " +
                             std::strerror(err));
  }
}

}  // namespace vek
