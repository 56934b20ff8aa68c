// Template files of the page engine: logical Windows-style paths mapped to
// files for reading, and the targets of includes and master pages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vek::pagefiles {

// The file of a logical path below the program folder, or nothing when it
// does not exist or lies outside.
std::optional<std::filesystem::path> Resolve(const std::filesystem::path& programFolder,
                                             std::string_view logicalPath);

// Whole content of a template or replacement list, decoded (byte-order mark:
// UTF-8 or UTF-16, otherwise Windows-1252); raises std::runtime_error.
std::string ReadDecoded(const std::filesystem::path& programFolder, std::string_view logicalPath);

// An include or master name: the logical path "html\" + the name with "."
// and ".." resolved; nothing when it leads outside the html folder (also
// through a link).
std::optional<std::string> HtmlTarget(const std::filesystem::path& programFolder,
                                      std::string_view name);

}  // namespace vek::pagefiles
