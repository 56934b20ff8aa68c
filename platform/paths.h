// Paths: the program folder, Windows-style paths of the configuration and
// templates, and the one containment check for every "must lie inside" rule.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vek::paths {

// Folder of the executable, unless SetProgramFolder (from --dir) was called.
std::filesystem::path ProgramFolder();
void SetProgramFolder(const std::filesystem::path& dir);

// A path as written in the configuration or a template ("html\lage\x.htm"):
// backslashes become slashes. File and folder names keep their spelling.
std::string ToLinux(std::string_view windowsPath);

// True when target, made canonical (links and ".." resolved; a missing tail is
// allowed), lies inside folder or is folder itself. Whole path components are
// compared, so "/a/html2" is not inside "/a/html".
bool IsInside(const std::filesystem::path& target, const std::filesystem::path& folder);

// Resolves a relative path (slashes or backslashes; a leading one is ignored)
// below base: each component is tried exactly, then without case (A-Z; the
// first match in name order), as files copied from Windows mix case. "."
// is skipped, ".." steps back but never above base. Nothing when a component
// does not exist or the result, links resolved, leaves base.
std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   std::string_view relative);

}  // namespace vek::paths
