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
    std::vector<std::size_t> before; // the rows a chunk begins at (not the first)
  };
  std::vector<Cut> cuts;
  std::vector<OpenTable> open;
  for (std::size_t at = html.find('<'); at != std::string_view::npos && at < html.size();
       at = html.find('<', at)) {
    if (html.compare(at, 4, "<!--") == 0) {
      const std::size_t close = html.find("-->", at + 4);
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    const Tag tag = ReadTag(html, at);
    if (tag.name == "table" && !tag.end) {
      tableStarts.push_back(at);
      open.push_back({at, tag.after, open.empty(), {}});
    } else if (tag.name == "table" && tag.end) {
      if (!open.empty()) {
        OpenTable table = std::move(open.back());
        open.pop_back();
        if (table.plain && maxRows > 0 && table.rows.size() > maxRows) {
          Cut cut{table.start, table.end, {}};
          for (std::size_t r = maxRows; r < table.rows.size(); r += maxRows) cut.before.push_back(table.rows[r]);
          cuts.push_back(std::move(cut));
        }
      }
    } else if (open.size() == 1 && !tag.name.empty()) {
      OpenTable& table = open.back();
      if (tag.name == "tr" && !tag.end) table.rows.push_back(at);
      if (tag.name == "thead" || tag.name == "tbody" || tag.name == "tfoot" || tag.name == "caption" ||
          tag.name == "col" || tag.name == "colgroup")
        table.plain = false;
      if ((tag.name == "td" || tag.name == "th") && !tag.end && HasSpan(html.substr(at, tag.after - at)))
        table.plain = false;
    }
    at = tag.after;
  }

  out.tableCount = tableStarts.size();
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
  for (std::size_t c = 0; c < cuts.size(); ++c)
    out.tables[c].startTag.assign(html.substr(cuts[c].start, cuts[c].end - cuts[c].start));
  std::size_t t = 0, i = 0, index = 0, next = 0;
  std::size_t from = 0;
  out.html.reserve(html.size() + html.size() / 16);
  while (t < tableStarts.size() || i < inserts.size()) {
    if (i >= inserts.size() || (t < tableStarts.size() && tableStarts[t] < inserts[i].first)) {
      // the cut tables are top-level ones, closed in the order they opened
      if (next < cuts.size() && cuts[next].start == tableStarts[t]) out.tables[next++].chunks.push_back(index);
      ++t;
    } else {
      const auto& [offset, c] = inserts[i];
      out.html.append(html.substr(from, offset - from));
      out.html += "</table>";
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

}  // namespace vek
