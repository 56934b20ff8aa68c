// Template files of the page engine: logical Windows-style paths mapped to
// files for reading, and the targets of includes and master pages.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vek::pagefiles {

// The file of a logical path below the program folder, or nothing when it
// does not exist or lies outside.
std::optional<std::filesystem::path> Resolve(const std::filesystem::path& programFolder,
                                             std::string_view logicalPath);
// Whether a logical path names something (file or folder) there.
bool Exists(const std::filesystem::path& programFolder, std::string_view logicalPath);

// A template or replacement list as a page reads it: decoded (byte-order
// mark: UTF-8 or UTF-16, otherwise Windows-1252), split into lines and
// joined again with CR LF after every line. Kept in memory with what the
// page engine asks of it while the file's stamp, taken anew at every read,
// stays the same.
struct PageFile {
  std::string text;
  bool hasInc = false;  // the text holds "{inc}" (case ignored)
};

// The file of a logical path; raises std::runtime_error when it cannot be
// read.
std::shared_ptr<const PageFile> ReadPageFile(const std::filesystem::path& programFolder,
                                             std::string_view logicalPath);

// An include or master name: the logical path "html\" + the name with "."
// and ".." resolved; nothing when it leads outside the html folder (also
// through a link).
std::optional<std::string> HtmlTarget(const std::filesystem::path& programFolder,
                                      std::string_view name);

}  // namespace vek::pagefiles
