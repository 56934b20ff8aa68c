#include "documents/html_tables.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace vek {

namespace {

struct OpenTable {
  std::size_t start;  // offset of its '<'
  std::size_t end;    // offset after its '>'
  bool plain;         // may be cut
  bool inBody;        // no element open around it but the body
  std::vector<std::size_t> rows;  // offsets of the '<' of its own rows
};

// The lower-case name of the tag at html[at] == '<' (without a leading '/'),
// whether it is an end tag, and the offset after the tag's '>' (quotes
// respected; the text's end for an unclosed tag).
struct Tag {
  std::string name;
  bool end = false;
  std::size_t after = 0;
};

Tag ReadTag(std::string_view html, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  if (i < html.size() && html[i] == '/') {
    tag.end = true;
    ++i;
  }
  while (i < html.size() && std::isalnum(static_cast<unsigned char>(html[i])) && tag.name.size() < 16)
    tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
  char quote = 0;
  for (; i < html.size(); ++i) {
    const char c = html[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      tag.after = i + 1;
      return tag;
    }
  }
  tag.after = html.size();
  return tag;
}

bool IsVoid(const std::string& name) {
  static constexpr std::string_view kVoid[] = {"br",  "img",   "hr",    "meta",   "link",  "input", "area",
                                               "base", "col",  "embed", "param", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// What stands around the tables outside them: whether a table stands
// directly in the body (a segment that begins inside it gets only the
// head, so no element around the table may be left out), and where the
// head ends. Tags are nested as written; an element left open (a
// paragraph not closed before a table) keeps the tables after it from
// counting as in the body, which only costs speed.
class Surroundings {
 public:
  // Text between tags: before a body tag only white space (and a
  // byte-order mark at the very start), or the head would put it into every
  // segment. Without a body tag all text is the body's.
  void Text(std::string_view text, bool atStart) {
    if (body_ || inHead_) return;
    if (atStart && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c))) textBefore_ = true;
  }
  void Element(const Tag& tag, bool selfClosed) {
    const std::string& name = tag.name;
    if (name == "body") {
      if (!tag.end) {
        if (body_ || seenTable_ || textBefore_) allowed_ = false;
        body_ = true;
        bodyStart_ = tag.after;
        open_.clear();
      }
      return;
    }
    if (name == "html") {
      if (!body_) needsBody_ = true;
      return;
    }
    if (name == "head") {
      if (body_) allowed_ = false;
      needsBody_ = true;
      inHead_ = !tag.end;
      return;
    }
    if (name == "style" || name == "link") {
      // a style sheet anywhere but in the head applies to the whole document
      if (body_ || !inHead_) allowed_ = false;
      if (name == "link" || tag.end) return;
    }
    if (inHead_) return;
    if (tag.end) {
      for (std::size_t i = open_.size(); i-- > 0;) {
        if (open_[i] == name) {
          open_.resize(i);
          break;
        }
      }
      return;
    }
    if (IsVoid(name) || selfClosed) return;
    if ((name == "p" || name == "li") && !open_.empty() && open_.back() == name) open_.pop_back();
    open_.push_back(name);
  }
  // A top-level table begins (its content is not looked at here).
  bool TableInBody() {
    seenTable_ = true;
    return open_.empty() && !inHead_;
  }
  std::size_t BodyStart() const {
    if (!allowed_ || (needsBody_ && !body_)) return std::string::npos;
    return body_ ? bodyStart_ : 0;
  }

 private:
  std::vector<std::string> open_;
  bool body_ = false, inHead_ = false, needsBody_ = false, seenTable_ = false, textBefore_ = false;
  bool allowed_ = true;
  std::size_t bodyStart_ = 0;
};

bool HasSpan(std::string_view tag) {
  std::string lower(tag);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("colspan") != std::string::npos || lower.find("rowspan") != std::string::npos;
}

}  // namespace

ChunkedHtml CutLongTables(std::string_view html, std::size_t maxRows) {
  ChunkedHtml out;
  std::vector<std::size_t> tableStarts;  // offsets of every table start tag
  struct Cut {
    std::size_t start, end;          // the table's start tag
    bool inBody;
    std::vector<std::size_t> before; // the rows a chunk begins at (not the first)
  };
  std::vector<Cut> cuts;
  std::vector<OpenTable> open;
  Surroundings around;
  std::size_t text = 0;  // where the text before the next tag begins
  for (std::size_t at = html.find('<'); at != std::string_view::npos && at < html.size();
       at = html.find('<', at)) {
    if (open.empty()) around.Text(html.substr(text, at - text), text == 0);
    if (html.compare(at, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", at + 4);
      if (close == std::string_view::npos) break;
      at = text = close + 3;
      continue;
    }
    const Tag tag = ReadTag(html, at);
    if (tag.name == "table" && !tag.end) {
      tableStarts.push_back(at);
      const bool top = open.empty();
      open.push_back({at, tag.after, top, top && around.TableInBody(), {}});
    } else if (tag.name == "table" && tag.end) {
      if (!open.empty()) {
        OpenTable table = std::move(open.back());
        open.pop_back();
        if (table.plain && maxRows > 0 && table.rows.size() > maxRows) {
          Cut cut{table.start, table.end, table.inBody, {}};
          for (std::size_t r = maxRows; r < table.rows.size(); r += maxRows) cut.before.push_back(table.rows[r]);
          cuts.push_back(std::move(cut));
        }
      }
    } else if (open.empty() && !tag.name.empty()) {
      around.Element(tag, tag.after >= 2 && html[tag.after - 2] == '/');
    } else if (open.size() == 1 && !tag.name.empty()) {
      OpenTable& table = open.back();
      if (tag.name == "tr" && !tag.end) table.rows.push_back(at);
      if (tag.name == "thead" || tag.name == "tbody" || tag.name == "tfoot" || tag.name == "caption" ||
          tag.name == "col" || tag.name == "colgroup")
        table.plain = false;
      if ((tag.name == "td" || tag.name == "th") && !tag.end && HasSpan(html.substr(at, tag.after - at)))
        table.plain = false;
    }
    at = text = tag.after;
  }

  out.tableCount = tableStarts.size();
  out.bodyStart = around.BodyStart();
  if (cuts.empty()) {
    out.html.assign(html);
    return out;
  }
  // The chunks' start tags join the original ones; their indices in
  // document order follow from the offsets.
  std::vector<std::pair<std::size_t, std::size_t>> inserts;  // (offset, cut)
  for (std::size_t c = 0; c < cuts.size(); ++c)
    for (std::size_t before : cuts[c].before) inserts.emplace_back(before, c);
  std::sort(inserts.begin(), inserts.end());
  out.tables.resize(cuts.size());
  std::size_t added = 0;
  for (std::size_t c = 0; c < cuts.size(); ++c) {
    out.tables[c].startTag.assign(html.substr(cuts[c].start, cuts[c].end - cuts[c].start));
    out.tables[c].inBody = cuts[c].inBody;
  }
  std::size_t t = 0, i = 0, index = 0, next = 0;
  std::size_t from = 0;
  out.html.reserve(html.size() + html.size() / 16);
  while (t < tableStarts.size() || i < inserts.size()) {
    if (i >= inserts.size() || (t < tableStarts.size() && tableStarts[t] < inserts[i].first)) {
      // the cut tables are top-level ones, closed in the order they opened
      if (next < cuts.size() && cuts[next].start == tableStarts[t]) {
        out.tables[next].at.push_back(out.html.size() + (tableStarts[t] - from));
        out.tables[next++].chunks.push_back(index);
      }
      ++t;
    } else {
      const auto& [offset, c] = inserts[i];
      out.html.append(html.substr(from, offset - from));
      out.html += "</table>";
      out.tables[c].at.push_back(out.html.size());
      out.html += out.tables[c].startTag;
      from = offset;
      out.tables[c].chunks.push_back(index);
      ++added;
      ++i;
    }
    ++index;
  }
  out.html.append(html.substr(from));
  out.tableCount += added;
  return out;
}

HtmlSegments CutIntoSegments(const ChunkedHtml& chunked, std::size_t chunksPerSegment) {
  HtmlSegments out;
  if (chunked.bodyStart == std::string::npos || chunksPerSegment == 0) return out;
  std::vector<std::pair<std::size_t, std::size_t>> starts;  // (offset, table index) of each segment after the first
  for (const CutTable& table : chunked.tables) {
    if (!table.inBody) continue;
    for (std::size_t k = chunksPerSegment; k < table.chunks.size(); k += chunksPerSegment)
      starts.emplace_back(table.at[k], table.chunks[k]);
  }
  if (starts.empty()) return out;
  std::sort(starts.begin(), starts.end());
  const std::string_view html = chunked.html;
  const std::string_view head = html.substr(0, chunked.bodyStart);
  std::size_t from = 0;
  out.firstTable.push_back(0);
  for (const auto& [at, table] : starts) {
    std::string& segment = out.html.emplace_back(from == 0 ? std::string_view() : head);
    segment.append(html.substr(from, at - from));
    from = at;
    out.firstTable.push_back(table);
  }
  out.html.emplace_back(head).append(html.substr(from));
  return out;
}

}  // namespace vek
