#include "platform/multipart.h"

#include "platform/headerparams.h"

namespace vek::multipart {

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// What follows the boundary of a delimiter at after: the closing "--", or
// blanks and CR LF (or the end of the body). Nothing when the bytes go on
// otherwise: then it was no delimiter but data that looks like one.
struct DelimiterTail {
  bool closing = false;
  std::size_t next = 0;  // the first byte behind the delimiter's line
};

std::optional<DelimiterTail> TailAt(std::string_view body, std::size_t after) {
  if (after >= body.size()) return DelimiterTail{false, body.size()};
  if (body.compare(after, 2, "--") == 0) {
    // The closing delimiter; what follows it is the epilogue.
    return DelimiterTail{true, body.size()};
  }
  std::size_t at = after;
  while (at < body.size() && IsBlank(body[at])) ++at;
  if (at >= body.size()) return DelimiterTail{false, body.size()};
  if (body.compare(at, 2, kCrLf) == 0) return DelimiterTail{false, at + 2};
  return std::nullopt;
}

void ParseHeaders(std::string_view block, Part& part) {
  std::size_t pos = 0;
  while (pos < block.size()) {
    std::size_t end = block.find(kCrLf, pos);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view line = block.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) continue;
    if (IsBlank(line.front())) {  // a folded line continues the field before
      if (!part.headers.empty()) {
        part.headers.back().second += ' ';
        part.headers.back().second.append(TrimBlanks(line));
      }
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    part.headers.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                              std::string(TrimBlanks(line.substr(colon + 1))));
  }
  const std::string disposition = part.header("Content-Disposition");
  if (SameAscii(http::HeaderMainValue(disposition), "form-data")) {
    part.formData = true;
    part.name = http::HeaderParameter(disposition, "name").value_or(std::string());
    part.fileName = http::HeaderParameter(disposition, "filename");
  }
}

}  // namespace

std::string Part::header(std::string_view headerName) const {
  for (const auto& [n, v] : headers)
    if (SameAscii(n, headerName)) return v;
  return {};
}

void CheckBoundary(std::string_view boundary) {
  if (boundary.empty()) throw Error("Keine Grenze (boundary) im Content-Type angegeben");
  if (boundary.size() > kMaxBoundary)
    throw Error("Grenze (boundary) länger als " + std::to_string(kMaxBoundary) + " Zeichen");
  for (unsigned char c : boundary)
    if (c < 0x20 || c == 0x7F) throw Error("Grenze (boundary) mit Steuerzeichen");
  if (IsBlank(boundary.back())) throw Error("Grenze (boundary) endet mit einem Leerzeichen");
}

Reader::Reader(std::string_view body, std::string_view boundary) : body_(body) {
  CheckBoundary(boundary);
  delimiter_ = "\r\n--";
  delimiter_.append(boundary);
}

std::size_t Reader::FindDelimiter(std::size_t from) const {
  while (from < body_.size()) {
    const std::size_t at = body_.find(delimiter_, from);
    if (at == std::string_view::npos) return at;
    if (TailAt(body_, at + delimiter_.size())) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

std::optional<Part> Reader::Next() {
  if (!started_) {
    started_ = true;
    // The opening delimiter may stand at the very start (without CR LF).
    std::optional<DelimiterTail> tail;
    const std::string_view dashBoundary = std::string_view(delimiter_).substr(2);
    if (body_.compare(0, dashBoundary.size(), dashBoundary) == 0)
      tail = TailAt(body_, dashBoundary.size());
    if (!tail) {
      const std::size_t at = FindDelimiter(0);
      if (at == std::string_view::npos) {
        pos_ = std::string_view::npos;
        return std::nullopt;
      }
      tail = TailAt(body_, at + delimiter_.size());
    }
    if (tail->closing) closed_ = true;
    pos_ = tail->next;
  }
  if (closed_ || pos_ == std::string_view::npos || pos_ >= body_.size()) return std::nullopt;

  if (++parts_ > kMaxParts)
    throw Error("Mehr als " + std::to_string(kMaxParts) + " Teile in der Anfrage");

  Part part;
  std::size_t bodyStart;
  if (body_.compare(pos_, 2, kCrLf) == 0) {  // no header at all
    bodyStart = pos_ + 2;
  } else {
    // The empty line must come within the limit; only that window is searched.
    const std::size_t window = kMaxHeaderBlock + 4;
    const std::string_view head = body_.substr(pos_, window);
    const std::size_t end = head.find("\r\n\r\n");
    if (end == std::string_view::npos || end > kMaxHeaderBlock) {
      if (end != std::string_view::npos || body_.size() - pos_ > kMaxHeaderBlock)
        throw Error("Kopfzeilen eines Teils länger als " + std::to_string(kMaxHeaderBlock / 1024) +
                    " KiB");
      // The body ends inside the header block: a part without content.
      ParseHeaders(body_.substr(pos_), part);
      pos_ = std::string_view::npos;
      return part;
    }
    ParseHeaders(head.substr(0, end), part);
    bodyStart = pos_ + end + 4;
  }

  // The CR LF before the delimiter belongs to it, so an empty part's
  // delimiter starts at the empty line's CR LF.
  const std::size_t delimiter = FindDelimiter(bodyStart - 2);
  if (delimiter == std::string_view::npos) {
    // No closing delimiter: the part runs to the end of the body.
    part.body = body_.substr(bodyStart);
    pos_ = std::string_view::npos;
    return part;
  }
  part.body = delimiter > bodyStart ? body_.substr(bodyStart, delimiter - bodyStart) : std::string_view();
  const auto tail = TailAt(body_, delimiter + delimiter_.size());
  if (tail->closing) closed_ = true;
  pos_ = tail->next;
  return part;
}

}  // namespace vek::multipart
