// The page generator of the VEKweb settings page: writes pages of the web
// application from their templates in the web service's folder. Every list
// entry names a block "{Name}…{/Name}" of a template: a checked entry keeps
// the block's content without its markers, an unchecked one removes the
// block with its markers; only the first block of a name is treated, and a
// name without a block (or a block without its end marker) changes nothing.
//
// Files are read and written whole in their own encoding (platform/textfile.h);
// generated pages replace the old ones atomically, since the web service
// reads them on every request. A failing step raises std::runtime_error and
// stops the run: files written before stay, nothing after it is done.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vek::konfig {

struct GeneratorEntry {
  std::string name;  // list text and block name, UTF-8
  bool checked = false;
};
using GeneratorList = std::vector<GeneratorEntry>;

// The block rule for one name, and for every entry of a list in order.
std::string ApplyBlock(std::string_view page, std::string_view name, bool checked);
std::string ApplyBlocks(std::string_view page, const GeneratorList& list);

// A file of the web folder named as on Windows ("html\uhs\patnew.htm"): each
// part looked up exactly, then without case; a file to be written that does
// not exist yet takes the name as written in the folder found.
std::filesystem::path WebFile(const std::filesystem::path& webFolder, std::string_view windowsPath);

// "html\start.htm.tpl" -> "html\start.htm": the two lists, then the blocks
// "{1}", "{2}", "{3}", of which only the chosen one (1 to 3) is kept.
void GenerateStartPage(const std::filesystem::path& webFolder, const GeneratorList& buttons,
                       const GeneratorList& navbar, int startChoice);

// The collection point's pages: master_uhs.htm with the navigation list, the
// two patient pages with the element list, the discharge window's target
// select and the minor-case markers of the two patient lists.
void GenerateUhsPages(const std::filesystem::path& webFolder, const GeneratorList& navigation,
                      const GeneratorList& elements, bool askOnDischarge, bool minorCases);

struct ElwOptions {
  bool einsatzdaten = false;   // "Einsatzdaten anzeigen"
  bool neuerEintrag = true;    // "\"Neuer Eintrag\" ausgeklappt"
  bool emHinzufuegen = true;   // "\"EM hinzufügen\" ausgeklappt"
  bool einruecken = false;     // "Navigationsleiste einrücken"
};

// "html\elw\elweinsatz.htm.tpl" -> "html\elw\elweinsatz.htm".
void GenerateElwPage(const std::filesystem::path& webFolder, const GeneratorList& sideButtons,
                     const ElwOptions& options);

}  // namespace vek::konfig
