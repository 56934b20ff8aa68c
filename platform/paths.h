// Paths: the program folder, Windows-style paths of the configuration and
// templates, and the one containment check for every "must lie inside" rule.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths_filecache.h"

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
// A look-up is kept for later calls of every thread while the folders it
// passed report no change that touches it (platform/paths_watch.h).
std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   std::string_view relative);
// The same; throughLink tells whether a component below base is a symbolic
// link (a result without one lies below base as written).
std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   std::string_view relative, bool& throughLink);
// The same; stamp receives the stamp of the result when the lookup took one
// on the way (otherwise it stays empty and StampOf tells).
std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   std::string_view relative, bool& throughLink,
                                                   std::optional<FileStamp>& stamp);
// The same with the result as its text; false when there is none.
bool ResolveNoCaseText(const std::filesystem::path& base, std::string_view relative,
                       std::string& result, bool& throughLink, std::optional<FileStamp>& stamp);
// The same; kept tells whether the answer holds for the rest of the
// generation of look-ups it was made in (LookUpGeneration): it passed
// watched folders only and no link, so any change that could alter it ends
// that generation. What is made of kept answers alone may be kept as long.
bool ResolveNoCaseText(const std::filesystem::path& base, std::string_view relative,
                       std::string& result, bool& throughLink, std::optional<FileStamp>& stamp,
                       bool& kept);
// The generation the look-ups of this thread answer for now: the one read
// as the thread's first ResolveMemo holder began, otherwise the watch's
// current one (platform/paths_watch.h). 0: nothing is kept.
std::uint64_t LookUpGeneration();

// How many look-ups were answered from those kept across pieces of work
// (platform/paths_watch.h), for tests and benchmarks.
std::uint64_t KeptLookUpHits();

// While an object of this class lives on a thread, ResolveNoCase on that
// thread looks each folder entry up once and then answers from memory: for
// one piece of work (a page and its includes) that names the same files many
// times. The look at a folder's entry gives the folder's stamp; a listing
// kept for that stamp then tells, without another look, that a name is not
// in the folder. Holders nest; when the last one ends the memory is dropped,
// so the next piece of work sees the files as they are then.
class ResolveMemo {
 public:
  ResolveMemo();
  ~ResolveMemo();
  ResolveMemo(const ResolveMemo&) = delete;
  ResolveMemo& operator=(const ResolveMemo&) = delete;
};

}  // namespace vek::paths
