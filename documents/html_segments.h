// A long report laid out as several documents (segments, cut by
// CutIntoSegments in documents/html_tables.h), one below the other, that
// give the pages one document would give: the layout finds a cell's place
// by a walk through its document's whole text, so in one long document
// every cell of every table costs more the longer the report is.
//
// Every segment is laid out at the report's width with the report's head;
// the chunks of a table get the widths that all its chunks in all segments
// ask for, and must lay their columns out as its first chunk does. A
// segment's top lies where its first row lies in one document: the top of
// the last block of the segment before less a gap measured on small tables
// of the same start tag. That top is rounded down to a whole unit and the
// rest is added to the top margin of the segment's first block, so that
// every line of a segment lies a whole number of units from where it lies in
// one document: the layout rounds some of its lengths (the margins of
// frames) to whole units, so it lays a document out alike only when moved by
// whole units.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/html_tables.h"
#include "documents/report_document.h"

class QPaintDevice;

namespace vek {

struct LaidOutPart {
  std::unique_ptr<ReportDocument> document;
  double offset = 0;         // its top in the report's coordinates
  std::vector<int> skipped;  // blocks that take no part in the page breaks (ascending)
};

// How far above the top of the block after a segment's last chunk the
// next segment's top lies, for tables of this start tag (and join offset,
// documents/html_chunks.h) in a report of this head; none when a segment so
// placed does not bring its rows and what follows to their places in one
// document.
std::optional<double> SegmentGap(const std::string& head, const std::string& startTag, double joinOffset,
                                 QPaintDevice* device, double width);

// The segments laid out one after the other as far as limit (a segment
// whose top lies below it is left unlaid, and the page breaks refuse the
// report). Empty when they would not lay out as one document: the caller
// then lays the report out in one. With readBeside every other segment is
// read on the helper thread (documents/document_thread.h) while this thread
// reads the others; the documents are the same either way.
std::vector<LaidOutPart> SegmentedDocuments(const ChunkedHtml& chunked, const HtmlSegments& segments,
                                            const std::vector<std::string>& sources,
                                            const ReportImageSource& imageSource, QPaintDevice* device,
                                            double width, double limit, bool readBeside = true);

}  // namespace vek
