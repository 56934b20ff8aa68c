/*
 * Prepares report HTML as a Qt text document and answers questions about its tables and blocks.
 * NewDocument binds the layout to the output device, then SetHtml fills the document; while Qt
 * handles the content it asks loadResource for pictures, which come from the image source by their
 * number and are kept.
 */
#include "documents/report_document.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <QVariant>

#include "documents/html_images.h"
#include "documents/pdf_canvas.h"

namespace vek {

namespace {

// A picture that could not be loaded takes no room of its own.
QImage BlankImage() {
  QImage blank(1, 1, QImage::Format_ARGB32);
  blank.fill(Qt::transparent);
  return blank;
}

}  // namespace

QVariant ReportDocument::loadResource(int type, const QUrl& name) {
  if (type == QTextDocument::StyleSheetResource) return QVariant(QString());
  if (type != QTextDocument::ImageResource) return QVariant();
  const long long n = ImageTokenNumber(name.toString().toStdString());
  // The number is an index into sources_; one outside it gets the blank picture without asking the
  // image source.
  if (n < 0 || static_cast<std::size_t>(n) >= sources_.size()) return QVariant(BlankImage());
  auto cached = images_.find(n);
  if (cached == images_.end()) {
    QImage image;
    if (imageSource_) {
      if (auto bytes = imageSource_(sources_[static_cast<std::size_t>(n)])) {
        image = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
      }
    }
    // Failed pictures are stored as blanks too, so a source that found nothing is not asked again
    // for the same number.
    cached = images_.emplace(n, image.isNull() ? BlankImage() : image).first;
  }
  return QVariant(cached->second);
}

std::unique_ptr<ReportDocument> NewDocument(std::vector<std::string> sources, ReportImageSource imageSource,
                                            QPaintDevice* device) {
  auto document = std::make_unique<ReportDocument>(std::move(sources), std::move(imageSource));
  // The layout keeps only the pointer, so the device must live as long as the document is laid out
  // or measured.
  document->documentLayout()->setPaintDevice(device);
  document->setDefaultFont(DocumentFont("Times New Roman", 12));
  document->setDocumentMargin(8);
  document->setUndoRedoEnabled(false);
  return document;
}

void SetHtml(ReportDocument& document, std::string_view html) {
  // Not laid out while it is read and its tables are turned: a change of a
  // laid-out document lays it out again up to the change.
  const QSizeF page = document.pageSize();
  if (!page.isNull()) document.setPageSize(QSizeF(0, 0));
  document.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
  // The old entries belong to the content just replaced and must go even when no new grids are
  // made.
  document.grids.clear();
  if (SeparateGridsOnThisThread() && GridsDrawAsCollapsed(document.documentLayout()->paintDevice()))
    document.grids = SeparateGrids(document);
  // Giving the page size back starts the single layout, now with the turned tables.
  if (!page.isNull()) document.setPageSize(page);
}

void CollectTables(QTextFrame* frame, std::vector<QTextTable*>& tables) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) tables.push_back(table);
    // Frames that are not tables are left out of the list but still searched, so a table inside
    // one is found. The results are appended to what the vector already holds.
    CollectTables(child, tables);
  }
}

QTextBlock FirstBlock(const QTextTable* table, const QTextTableCell& cell) {
  return table->document()->findBlock(cell.firstPosition());
}

QTextBlock LastBlock(const QTextTable* table, const QTextTableCell& cell) {
  return table->document()->findBlock(cell.lastPosition());
}

double BlockTop(QTextDocument& document, const QString& text) {
  // The whole text of the block must match, including case.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    if (block.text() == text) return document.documentLayout()->blockBoundingRect(block).top();
  return -1;
}

}  // namespace vek
