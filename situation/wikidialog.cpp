/*
 * Answers a dialog request by filling a template in a fixed order: request values outside {sql}
 * blocks first, then the blocks themselves, then the conditions. The "files" kind adds a last step
 * that swaps directory blocks for table rows; by then they may hold an escaped category, which is
 * unescaped before the folder lookup. The helpers share no state, and the text is handed from step
 * to step, so the escaping rules depend on this order.
 */
#include "situation/wikidialog.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "core/db_helpers.h"
#include "core/filelinks.h"
#include "core/htmlescape.h"
#include "core/pageproducer.h"
#include "core/pagetext.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "core/sqlblocks.h"
#include "core/tagblocks.h"
#include "core/webcontext.h"
#include "core/wikifile.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

constexpr int kWikidirLimit = 1000;

// Replaces search (any case) only outside {sql} ... {/sql} blocks.
std::string ReplaceOutsideSqlBlocks(const std::string& text, std::string_view search,
                                    std::string_view replacement) {
  // Copies the text in alternating stretches: outside a block with the replacement, inside it
  // unchanged. With "{kat}" and "x", "{kat}{sql}{kat}{/sql}{kat}" gives "x{sql}{kat}{/sql}x". The
  // search resumes behind the copied block, so inserted text is not scanned again.
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text::FindNoCase(text, "{sql}", pos);
    const std::size_t outsideEnd = open == std::string::npos ? text.size() : open;
    out += ReplaceAllText(search, replacement, std::string_view(text).substr(pos, outsideEnd - pos));
    if (open == std::string::npos) break;
    const std::size_t close = text::FindNoCase(text, "{/sql}", open);
    // The 6 is the length of "{/sql}". A block without an end tag counts as reaching to the end of
    // the text, so nothing after its start is replaced.
    const std::size_t blockEnd = close == std::string::npos ? text.size() : close + 6;
    out.append(text, open, blockEnd - open);
    pos = blockEnd;
  }
  return out;
}

// The entities HtmlEscape writes, back to their characters.
std::string UnescapeHtml(std::string_view text) {
  std::string out(text);
  // "&amp;" has to come last: "&amp;lt;" then gives the literal "&lt;". Decoded first, it would be
  // turned into "<" by a later step of the loop.
  for (auto [entity, c] : {std::pair<std::string_view, std::string_view>{"&lt;", "<"},
                           {"&gt;", ">"},
                           {"&quot;", "\""},
                           {"&apos;", "'"},
                           {"&#123;", "{"},
                           {"&#125;", "}"},
                           {"&amp;", "&"}})
    out = ReplaceAllExact(out, entity, c);
  return out;
}

// Dots, slashes, backslashes and colons are refused, so the kind can't name another folder or
// extension once it is part of the template name.
bool IsDialogKind(std::string_view kind) {
  if (kind.empty()) return false;
  for (char c : kind) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Opens the table row and its cell; FileRows writes the closing tags, so the two must be changed
// together. The extension includes its dot and is compared in lower case; a name without a dot
// gets the general icon.
std::string_view RowStart(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::string ext = dot == std::string_view::npos ? "" : text::AsciiLower(fileName.substr(dot));
  if (ext == ".pdf") return "<tr><td><i class=\"mif-file-pdf\"></i> - ";
  if (ext == ".zip") return "<tr><td><i class=\"mif-file-zip\"></i> - ";
  if (ext == ".xls" || ext == ".xlsx") return "<tr><td><i class=\"mif-file-excel\"></i> - ";
  if (ext == ".doc" || ext == ".docx") return "<tr><td><i class=\"mif-file-word\"></i> - ";
  if (ext == ".jpg" || ext == ".png" || ext == ".gif" || ext == ".jpeg")
    return "<tr><td><i class=\"mif-image\"></i> - ";
  return "<tr><td><i class=\"mif-file-empty\"></i> - ";
}

std::string FileRows(const std::string& category) {
  const fs::path wiki = WikiFolder();
  std::vector<std::string> files;
  // When WikiPath gives no path, the list stays empty and the result is an empty string, so the
  // block simply vanishes from the page.
  if (const auto folder = WikiPath(wiki, category)) ListFiles(folder->string(), files);
  std::string rows;
  for (const std::string& name : files) {
    // Escaped for the script string first and for the attribute afterwards, because the browser
    // decodes in the reverse order: attribute entities, then the string literal.
    const std::string reference = JsStringEscape("{{" + category + ":" + name + "}}");
    rows += "\t\t\t" + std::string(RowStart(name)) + HtmlEscape(name, false) +
            "<button class=\"button place-right\" "
            "onclick=\"insertTextAtCursor(opener.document.getElementById('content'),'" +
            HtmlEscape(reference, false) + "')\">Einfügen</button>" + "</td></tr>" + "\r\n";
  }
  return rows;
}

}  // namespace

std::string makewikifiles(const std::string& input) {
  std::string text = input;
  try {
    for (int n = 0; n < kWikidirLimit; ++n) {
      if (text::AsciiLower(text).find("{wikidir}") == std::string::npos ||
          text.find("{/wikidir}") == std::string::npos)
        break;
      const std::string block = ExtractTagBlock(text, "{wikidir}", "{/wikidir}");
      // The category came into the template escaped; the folder is built
      // from the plain name.
      const std::string category = UnescapeHtml(TextBetween(block, "{wikidir}", "{/wikidir}"));
      // Replaces identical blocks together, so a repeated category costs one pass. The pass limit
      // bounds the loop even if a block can't be removed.
      text = ReplaceAllText(block, FileRows(category), text);
    }
  } catch (const std::exception& e) {
    return "Fehler bei makewikifiles! (" + HtmlEscape(e.what(), false) + ")";
  }
  return text;
}

void ShowWikiDialog(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::string kind = GetParam("typ", request);
  const std::string category = GetParam("kat", request);
  const std::string search = text::AsciiLower(GetParam("suche", request));
  const WebContext context = CurrentWebContext();
  auto connection = NewConnection(context.pool);
  const PageRequest pageRequest = sitedispatch::MakePageRequest(request, context);
  // Request values go into the template escaped (no block, condition or
  // tag can come from them); inside {sql} blocks they are bound.
  const std::string shownCategory = HtmlEscape(category, false);
  // This branch lies outside the try below, so a failing template or query raises to the caller,
  // while makewikifiles turns its own exceptions into text.
  if (kind == "files") {
    std::string text = ReadTemplate("html\\wiki\\dialog_files.htm", context.ProgramFolder());
    text = ReplaceOutsideSqlBlocks(text, "{kat}", shownCategory);
    text = SQL2HTML(text, connection.get(), pageRequest, session);
    text = ExpandConditions(text);
    response.SetText(makewikifiles(text));
    return;
  }
  try {
    // The kind becomes part of a file name only when it is a plain word.
    if (!IsDialogKind(kind)) throw std::runtime_error("Ungültige Dialogart \"" + kind + "\"");
    std::string text;
    // The search template is used only when there is a search text; an empty one falls through to
    // the plain dialog of the same kind.
    if (text::AsciiLower(kind) == "stammdaten" && !search.empty()) {
      text = ReadTemplate("html\\wiki\\dialog_" + kind + "_suchen.htm", context.ProgramFolder());
      text = ReplaceOutsideSqlBlocks(text, "{$suche}", HtmlEscape(search, false));
    } else {
      text = ReadTemplate("html\\wiki\\dialog_" + kind + ".htm", context.ProgramFolder());
    }
    // Has to run before SQL2HTML: while the {sql} blocks still stand, their placeholders can be
    // told apart from those in the markup.
    text = ReplaceOutsideSqlBlocks(text, "{kat}", shownCategory);
    text = SQL2HTML(text, connection.get(), pageRequest, session);
    response.SetText(ExpandConditions(text));
  } catch (const std::exception& e) {
    // The message may repeat the kind or a path: text, never markup.
    response.SetText("Fehler " + HtmlEscape(e.what(), false));
  }
}

}  // namespace vek
