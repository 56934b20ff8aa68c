// The document a report's HTML is laid out in: images come from the image
// source by token (documents/html_images.h), every other resource (style
// sheets, background pictures) is refused, so the layout never reads a file
// by itself.
#pragma once

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documents/html_grids.h"

class QPaintDevice;
class QTextFrame;

namespace vek {

using ReportImageSource = std::function<std::optional<std::string>(std::string_view src)>;

class ReportDocument : public QTextDocument {
 public:
  ReportDocument(std::vector<std::string> sources, ReportImageSource imageSource)
      : sources_(std::move(sources)), imageSource_(std::move(imageSource)) {}

  // The tables SetHtml turned to separate borders, whose outer lines the
  // drawing adds (documents/html_grids.h).
  std::vector<SeparatedGrid> grids;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  std::vector<std::string> sources_;
  ReportImageSource imageSource_;
  std::map<long long, QImage> images_;
};

// A report's document as it is drawn: laid out with the PDF's own metrics,
// so what is measured is what is drawn. Without text it is left unlaid.
std::unique_ptr<ReportDocument> NewDocument(std::vector<std::string> sources, ReportImageSource imageSource,
                                            QPaintDevice* device);

// The HTML read into the document, its plain collapsed tables turned to
// separate borders unless the thread's road keeps them; the document is laid
// out once afterwards (not at all when its page size is empty).
void SetHtml(ReportDocument& document, std::string_view html);

// The tables of the frame in document order (a table before the tables in
// its cells).
void CollectTables(QTextFrame* frame, std::vector<QTextTable*>& tables);

// The first and the last block of a table cell, found without a cursor
// (a cursor works out its place on the line).
QTextBlock FirstBlock(const QTextTable* table, const QTextTableCell& cell);
QTextBlock LastBlock(const QTextTable* table, const QTextTableCell& cell);

// The top of the first block of this text; -1 when there is none.
double BlockTop(QTextDocument& document, const QString& text);

}  // namespace vek
