/*
 * Writes the web pages by reading a file whole, changing its text in memory and writing the result
 * in the encoding it was read with. Generate carries that path for each page; the callers supply
 * only the change, built from ApplyBlocks and fixed text replacements. Pages with a .tpl source
 * are rebuilt from it on each run, so earlier choices leave no trace. The discharge window and the
 * two patient lists are edited in place, so their replacements must work in both directions.
 */
#include "konfig/pagegenerator.h"

#include "core/pagetext.h"
#include "core/tagblocks.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace vek::konfig {

namespace fs = std::filesystem;

namespace {

// The two forms of the same select tag, each searched for in order to write the other. The search
// text has to match the page exactly, including the double spaces.
constexpr std::string_view kZielSelect = R"~(<select  name="ziel"  id="ziel" data-role="select">)~";
constexpr std::string_view kZielSelectAsking =
    R"~(<select  name="ziel"  id="ziel" data-role="select" onchange="changeverbleib()">)~";

struct Replacement {
  std::string_view from;
  std::string_view to;
};

// The minor-case part of a patient list: commented out by two broken
// markers, shown by the two whole ones.
constexpr Replacement kBagatelleOn[] = {{"<!--Bagatelle--<", "<!--Bagatelle--><"},
                                        {">!--Bagatelleende-->", "><!--Bagatelleende-->"}};
// The same pairs the other way round. With the broken start marker the HTML comment does not close
// until the --> of the end marker, which hides everything in between. Neither form contains the
// other, so a marker already in the wanted form is not matched again.
constexpr Replacement kBagatelleOff[] = {{"<!--Bagatelle--><", "<!--Bagatelle--<"},
                                         {"><!--Bagatelleende-->", ">!--Bagatelleende-->"}};

// Opens the block that the template hides: display:none becomes display:block. This and the next
// three pairs go in one direction only, from the template's state to the other one.
constexpr Replacement kEinsatzdaten = {
    R"~(<div id="einsatzdaten"  class="pb-2 pl-4 pr-6 pt-2 bg-light" style="display:none">)~",
    R"~(<div id="einsatzdaten"  class="pb-2 pl-4 pr-6 pt-2 bg-light" style="display:block">)~"};
constexpr Replacement kEmZugeklappt = {
    R"~(<div data-role="panel" data-title-caption="EM / Abschnitt hinzuf&uuml;gen"  data-collapsed="false"    data-collapsible="true" data-cls-title="bg-lightGray fg-black")~",
    R"~(<div data-role="panel" data-title-caption="EM / Abschnitt hinzuf&uuml;gen"  data-collapsed="true"    data-collapsible="true" data-cls-title="bg-lightGray fg-black")~"};
constexpr Replacement kEintragZugeklappt = {
    R"~(<div data-role="panel" data-title-caption="Neuer Eintrag" data-collapsed="false" data-collapsible="true" data-cls-title="bg-lightGray fg-black")~",
    R"~(<div data-role="panel" data-title-caption="Neuer Eintrag" data-collapsed="true" data-collapsible="true" data-cls-title="bg-lightGray fg-black")~"};
constexpr Replacement kEinruecken = {R"~(<body class="bg-light h-vh-100">)~",
                                     R"~(<body class="bg-dark ml-4 h-vh-100">)~"};

// Reading goes through WebFile as well, so a file stored in different case is found, and the page
// is written back over that same file.
textfile::Decoded ReadWebFile(const fs::path& web, std::string_view name) {
  return textfile::Read(WebFile(web, name));
}

void WriteWebFile(const fs::path& web, std::string_view name, textfile::Encoding encoding,
                  std::string text) {
  textfile::Write(WebFile(web, name), {encoding, std::move(text)});
}

// Reads a template, applies change to its text and writes the page, in the
// template's encoding.
template <typename Change>
void Generate(const fs::path& web, std::string_view from, std::string_view to, Change change) {
  // The text is complete in memory before anything is written, which allows from and to to name
  // the same file.
  textfile::Decoded page = ReadWebFile(web, from);
  WriteWebFile(web, to, page.encoding, change(std::move(page.text)));
}

}  // namespace

// With name X, "a{X}b{/X}c" becomes "abc" when checked and "ac" when not.
std::string ApplyBlock(std::string_view page, std::string_view name, bool checked) {
  const std::string open = "{" + std::string(name) + "}";
  const std::string close = "{/" + std::string(name) + "}";
  // The block is treated only where its exact start marker stands: the
  // shared TextBetween reads from the marker's length on when it is missing.
  if (page.find(open) == std::string_view::npos) return std::string(page);
  const std::string content = TextBetween(page, open, close);
  // Searching for the block together with both markers ties the replacement to this block, even if
  // the same content also stands elsewhere in the page.
  return ReplaceFirstTextUnicode(page, open + content + close, checked ? content : std::string());
}

// Each entry works on the result of the one before. If a name occurs twice in the list, its second
// entry treats the next block of that name, if the page has one.
std::string ApplyBlocks(std::string_view page, const GeneratorList& list) {
  std::string text(page);
  for (const GeneratorEntry& e : list) text = ApplyBlock(text, e.name, e.checked);
  return text;
}

fs::path WebFile(const fs::path& webFolder, std::string_view windowsPath) {
  const std::string relative = paths::ToLinux(windowsPath);
  if (auto found = paths::ResolveNoCase(webFolder, relative)) return *found;
  const fs::path asWritten(relative);
  const fs::path parent = asWritten.parent_path();
  // A bare file name has no folder to look up and goes directly into the web folder.
  if (parent.empty()) return webFolder / asWritten;
  if (auto folder = paths::ResolveNoCase(webFolder, parent.string())) return *folder / asWritten.filename();
  // Not even the folder was found: the path is returned as written, and the failure is left to the
  // read or write that uses it.
  return webFolder / asWritten;
}

void GenerateStartPage(const fs::path& webFolder, const GeneratorList& buttons,
                       const GeneratorList& navbar, int startChoice) {
  Generate(webFolder, "html\\start.htm.tpl", "html\\start.htm", [&](std::string text) {
    text = ApplyBlocks(text, buttons);
    text = ApplyBlocks(text, navbar);
    // With startChoice 2, block 2 keeps its content while 1 and 3 are removed. A value outside 1
    // to 3 removes all three.
    for (int n = 1; n <= 3; ++n) text = ApplyBlock(text, std::to_string(n), n == startChoice);
    return text;
  });
}

// The edit page and the page for new patients get the same element list, so both offer the same
// fields. Pages are written one after the other, in the order of the calls below.
void GenerateUhsPages(const fs::path& webFolder, const GeneratorList& navigation,
                      const GeneratorList& elements, bool askOnDischarge, bool minorCases) {
  Generate(webFolder, "html\\master_uhs.htm.tpl", "html\\master_uhs.htm",
           [&](std::string text) { return ApplyBlocks(text, navigation); });
  Generate(webFolder, "html\\uhs\\editpat.htm.tpl", "html\\uhs\\editpat.htm",
           [&](std::string text) { return ApplyBlocks(text, elements); });
  Generate(webFolder, "html\\uhs\\patnew.htm.tpl", "html\\uhs\\patnew.htm",
           [&](std::string text) { return ApplyBlocks(text, elements); });
  // There is no template here: the page is its own source. Both directions are needed, since the
  // file holds whichever form the last run left.
  Generate(webFolder, "html\\uhs\\entlassfenster.htm", "html\\uhs\\entlassfenster.htm",
           [&](const std::string& text) {
             return askOnDischarge ? ReplaceFirstText(text, kZielSelect, kZielSelectAsking)
                                   : ReplaceFirstText(text, kZielSelectAsking, kZielSelect);
           });
  // Also edited in place. Start and end marker must be switched together, otherwise the comment
  // would begin or end in the wrong place.
  for (std::string_view list : {"html\\uhs\\listeuhs.htm", "html\\uhs\\uhs_belegung.htm"}) {
    Generate(webFolder, list, list, [&](std::string text) {
      for (const Replacement& r : minorCases ? kBagatelleOn : kBagatelleOff)
        text = ReplaceFirstExact(text, r.from, r.to);
      return text;
    });
  }
}

void GenerateElwPage(const fs::path& webFolder, const GeneratorList& sideButtons,
                     const ElwOptions& options) {
  Generate(webFolder, "html\\elw\\elweinsatz.htm.tpl", "html\\elw\\elweinsatz.htm", [&](std::string text) {
    text = ApplyBlocks(text, sideButtons);
    // Each pair holds whether the page must differ from its template, and how. The template hides
    // the Einsatzdaten block and has both panels open, so the two panel options are negated. With
    // the default ElwOptions no step applies, and the template's state stays.
    const std::pair<bool, Replacement> steps[] = {{options.einsatzdaten, kEinsatzdaten},
                                                  {!options.emHinzufuegen, kEmZugeklappt},
                                                  {!options.neuerEintrag, kEintragZugeklappt},
                                                  {options.einruecken, kEinruecken}};
    for (const auto& [apply, r] : steps)
      if (apply) text = ReplaceFirstExact(text, r.from, r.to);
    return text;
  });
}

}  // namespace vek::konfig
