/*
 * Turns one patient row into a one-page PDF, as a large label or a small wristband. makeetikett
 * reads the row into a LabelTexts and hands it to generatelabel, which has LabelPdf draw the page
 * on the document thread and then writes the bytes to the file. Exceptions travel up through these
 * steps and end in makeetikett, which logs them.
 */
#include "documents/labels.h"

#include <exception>
#include <memory>

#include "core/db_helpers.h"
#include "core/db_query.h"
#include "core/logfile.h"
#include "core/webcontext.h"
#include "documents/document_thread.h"
#include "documents/pdf_canvas.h"
#include "platform/clock.h"
#include "platform/germanformat.h"
#include "platform/text.h"

namespace vek {

namespace {

// The labels of the two pages: rectangle (left, top, width, height) in
// points from the page's top left, font size, alignment.
struct LabelBox {
  QRectF rect;
  double size;
  Qt::Alignment align;
};

constexpr const char* kFixedWidth = "Liberation Mono";
constexpr const char* kArial = "Liberation Sans";

std::string DrawLabel(const LabelTexts& t, bool small);

}  // namespace

std::string LabelPdf(const LabelTexts& texts, bool small) {
  // The lambda may hold its arguments by reference because the call comes back only with the
  // finished bytes.
  return RunOnDocumentThread([&] { return DrawLabel(texts, small); });
}

namespace {

std::string DrawLabel(const LabelTexts& t, bool small) {
  const PdfPageSetup setup = small ? PdfPageSetup::Points(153, 48) : PdfPageSetup::Points(230, 142);
  PdfCanvas canvas(setup, PdfInfo{"Report VEKweb", ""});
  if (small) {
    const QFont arial = DocumentFont(kArial, 10);
    canvas.TextInRect(QRectF(10, 11, 209, 17), t.name, arial);                                   // label_small1
    canvas.TextInRect(QRectF(10, 26, 209, 17), "#" + t.number + "  -  " + t.birthDate, arial);  // label_small2
  } else {
    const std::string today = german::FormatDate(clock::LocalTime(clock::Now()));
    // The table keeps addresses, not copies, so today has to be a named local that outlives the
    // loop below.
    const std::pair<LabelBox, const std::string*> boxes[] = {
        {{QRectF(10, 16, 209, 17), 10, Qt::AlignLeft}, &t.insurer},     // label_krankenkasse
        {{QRectF(10, 40, 209, 17), 9, Qt::AlignLeft}, &t.name},         // label_name
        {{QRectF(10, 55, 177, 17), 9, Qt::AlignLeft}, &t.street},       // label_strasse
        {{QRectF(160, 54, 61, 17), 9, Qt::AlignRight}, &t.birthDate},   // label_gebdatum
        {{QRectF(10, 70, 177, 17), 9, Qt::AlignLeft}, &t.place},        // label_ort
        {{QRectF(160, 125, 61, 17), 9, Qt::AlignRight}, &today},        // label_datum
    };
    for (const auto& [box, value] : boxes)
      canvas.TextInRect(box.rect, *value, DocumentFont(kFixedWidth, box.size), box.align);
    // label_kasseid (10, 100) and label_versichertenid (91, 100) stay empty.
  }
  return canvas.Finish();
}

}  // namespace

void generatelabel(const std::filesystem::path& file, const LabelTexts& texts, bool small) {
  // The bytes are complete before the file is opened, so a failure while drawing leaves an
  // existing file of that name as it was.
  WritePdfFile(file, LabelPdf(texts, small));
}

void makeetikett(const std::filesystem::path& file, std::string_view id, bool small, std::string* failure) {
  try {
    const WebContext ctx = CurrentWebContext();
    auto connection = NewConnection(ctx.pool);
    auto query = OpenQuery(*connection, "SELECT * FROM PATIENTEN WHERE ID = :param1",
                           {DbValue(std::string(id))});
    auto field = [&](std::string_view name) { return FieldAsStringDef(*query, name, ""); };
    LabelTexts t;
    t.name = field("NAME") + ", " + field("VORNAME");
    // Only the street is cut, so the house number is kept: a street of 30 characters with number
    // 12 gives 22 + 1 + 2 = 25 characters.
    t.street = text::Utf8Left(field("STRASSE"), 22) + " " + field("HAUSNUMMER");
    t.place = field("PLZ") + " " + field("ORT");
    t.birthDate = field("GEBDATUM");
    t.number = field("UHS_PATNUMMER");
    // Databases of older installations have no insurer columns.
    try {
      // Read apart from the two numbers below, so that a database lacking only those still gives
      // the insurer.
      t.insurer = field("KRANKENKASSE");
    } catch (const std::exception&) {
    }
    try {
      t.insurerId = field("KRANKENKASSE_ID");
      t.insuredId = field("VERSICHERTEN_ID");
    } catch (const std::exception&) {
    }
    generatelabel(file, t, small);
  } catch (const std::exception& e) {
    // Reached by errors from the query, the drawing and the writing alike. The caller sees no
    // exception and learns of the failure only through the optional string.
    addlogsync(std::string("Fehler bei \"generatelabel\". (") + e.what() + ")");
    if (failure) *failure = e.what();
  }
}

}  // namespace vek
