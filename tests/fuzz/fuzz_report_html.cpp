// libFuzzer entry of the report road from HTML to PDF, offscreen. The first
// byte picks the mode, the rest is the HTML a report template made:
//   bit 0 clear: the whole road, htmltopdf (portrait or landscape by bit 1);
//                a refusal (std::exception, logged by html2pdffile) is no
//                finding, anything else it returns is a PDF file;
//   bit 0 set:   the reader and the page breaks alone, on a document laid
//                out at the report width: the tops of the pages start at 0,
//                grow strictly and lie inside the document, and there are
//                never more than the limit and one.
// Images have no source here (each is left out, as without the service's).
// Built and run by scripts/fuzz (a few seconds in CI).
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "documents/document_thread.h"
#include "documents/html2pdf.h"
#include "documents/html_images.h"
#include "documents/html_pages.h"
#include "documents/pdf_canvas.h"
#include "documents/tz_render.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void PageBreaks(std::string_view html, bool landscape) {
  vek::RunOnDocumentThread([&] {
    const vek::ReportGeometry g = vek::ReportPageGeometry(landscape);
    const vek::TokenizedHtml tokens = vek::TokenizeImageSources(html);
    QTextDocument document;
    document.setDefaultFont(vek::DocumentFont("Times New Roman", 12));
    document.setDocumentMargin(8);
    document.setHtml(QString::fromUtf8(tokens.html.data(), static_cast<qsizetype>(tokens.html.size())));
    document.setTextWidth(g.layoutWidth);
    const std::vector<double> starts = vek::PageStarts(document, g.layoutHeight, vek::kMaxReportPages);
    const double end = document.documentLayout()->documentSize().height();
    Check(!starts.empty() && starts.front() == 0);
    Check(starts.size() <= vek::kMaxReportPages + 1);
    for (std::size_t i = 1; i < starts.size(); ++i) Check(starts[i] > starts[i - 1] && starts[i] < end);
    return std::string();
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("FONTCONFIG_FILE", "install/fonts/fonts.conf", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vek::EnsureDrawingToolkit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view html(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool landscape = data[0] & 2;
  if (data[0] & 1) {
    PageBreaks(html, landscape);
    return 0;
  }
  try {
    const std::string pdf = vek::htmltopdf(html, landscape);
    Check(pdf.rfind("%PDF-", 0) == 0);
  } catch (const std::exception&) {
  }
  return 0;
}
