// The author of a PDF file, added after the fact: Qt's PDF writer knows a
// title and a creator but no author. The information dictionary is written
// again, with the author, as an incremental update (a new version of the
// dictionary object, an xref section for it and a trailer pointing back to
// the previous one), as every PDF reader understands it.
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "documents/pdf_canvas.h"
#include "platform/text.h"

namespace vek {

namespace {

// The whole number after "key " in the trailer dictionary.
long long TrailerNumber(std::string_view trailer, std::string_view key) {
  const std::size_t at = trailer.find(key);
  if (at == std::string_view::npos) throw std::runtime_error("PDF-Trailer ohne " + std::string(key));
  std::size_t p = at + key.size();
  while (p < trailer.size() && (trailer[p] == ' ' || trailer[p] == '\r' || trailer[p] == '\n')) ++p;
  long long value = 0;
  const auto [end, ec] = std::from_chars(trailer.data() + p, trailer.data() + trailer.size(), value);
  if (ec != std::errc() || end == trailer.data() + p)
    throw std::runtime_error("PDF-Trailer: " + std::string(key) + " ohne Zahl");
  return value;
}

// A PDF text string: UTF-16 big endian with byte-order mark, as hex digits.
std::string PdfHexString(std::string_view utf8) {
  const std::string utf16 = text::Utf8ToUtf16(utf8, true);
  static const char* digits = "0123456789ABCDEF";
  std::string out = "<FEFF";
  for (unsigned char c : utf16) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + ">";
}

}  // namespace

std::string AddPdfAuthor(std::string pdf, std::string_view author) {
  const std::size_t trailerAt = pdf.rfind("trailer");
  const std::size_t startxrefAt = pdf.rfind("startxref");
  if (trailerAt == std::string::npos || startxrefAt == std::string::npos || startxrefAt < trailerAt)
    throw std::runtime_error("PDF ohne Trailer");
  const std::string_view trailer = std::string_view(pdf).substr(trailerAt, startxrefAt - trailerAt);
  const long long size = TrailerNumber(trailer, "/Size");
  const long long info = TrailerNumber(trailer, "/Info");
  const long long root = TrailerNumber(trailer, "/Root");
  const long long previous = TrailerNumber(std::string_view(pdf).substr(startxrefAt), "startxref");

  // The dictionary as it stands, to keep its entries.
  const std::string head = "\n" + std::to_string(info) + " 0 obj";
  const std::size_t objAt = pdf.find(head);
  const std::size_t open = objAt == std::string::npos ? objAt : pdf.find("<<", objAt);
  const std::size_t close = open == std::string::npos ? open : pdf.find(">>", open + 2);
  if (close == std::string::npos || close > trailerAt) throw std::runtime_error("PDF ohne Dokumentinfo");
  std::string entries = pdf.substr(open + 2, close - open - 2);

  if (pdf.back() != '\n') pdf += '\n';
  const std::size_t objectOffset = pdf.size();
  pdf += std::to_string(info) + " 0 obj\n<<" + entries + "/Author " + PdfHexString(author) +
         "\n>>\nendobj\n";
  const std::size_t xrefOffset = pdf.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", objectOffset);
  pdf += "xref\n" + std::to_string(info) + " 1\n" + entry;
  pdf += "trailer\n<<\n/Size " + std::to_string(size) + "\n/Info " + std::to_string(info) +
         " 0 R\n/Root " + std::to_string(root) + " 0 R\n/Prev " + std::to_string(previous) +
         "\n>>\nstartxref\n" + std::to_string(xrefOffset) + "\n%%EOF\n";
  return pdf;
}

}  // namespace vek
