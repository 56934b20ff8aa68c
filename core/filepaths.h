// Paths of linked documents as written in templates and run-card tags:
// Windows paths ("C:\Daten\plan.pdf", "\\fileserver\plaene\nord.pdf"), Linux
// paths ("/srv/vek/plan.pdf") or paths relative to the program folder.
//
// Drive letters and share roots name Linux folders in section [Dateipfade]
// of vekweb.ini (read on every call), for example
//   C:=/srv/vekweb/laufwerk-c
//   \\fileserver\plaene=/mnt/plaene
// A relative folder there counts from the program folder. A drive or share
// without an entry has no files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

// The existing file or folder a written path names, or nothing. Below the
// mapped folder each name is matched exactly, then without case (files
// copied from Windows mix case); the result, links resolved, never leaves
// the mapped folder.
std::optional<std::filesystem::path> MapDocumentPath(std::string_view written);

// The file a written path names for writing, which need not exist yet: the
// root mapped as above, existing folders below it matched exactly, then
// without case, the rest as written. Nothing for an unmapped root, a ".."
// component or a path without a file name.
std::optional<std::filesystem::path> MapDocumentTarget(std::string_view written);

// Where a written path points, without looking at the disk: the root mapped
// as above (a relative path counts from the program folder), the rest with
// "\" as "/" and "." and ".." resolved by name, letter case as written.
// Nothing for an unmapped root. For rules like "must lie inside folder X"
// (platform/paths.h IsInside), with X taken the same way.
std::optional<std::filesystem::path> WrittenPathLocation(std::string_view written);

// The part of a written path after its last separator ("\" or "/"); all of
// it when there is none.
std::string DocumentName(std::string_view written);

}  // namespace vek
