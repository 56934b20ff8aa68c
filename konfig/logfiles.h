// The central server's log files as the log-file page handles them: the
// files of its log folder, and the pruning of its log archive, whose
// first-level sub-folders hold the archived files.
//
// Pruning works on open folder handles and never follows a symbolic link: a
// linked sub-folder is skipped, and so is a linked file (it is neither
// followed nor removed), so nothing outside the archive can be deleted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vek::konfig {

// Names of the plain files directly in folder (no sub-folders), unsorted.
// Raises std::runtime_error with the system's reason when the folder cannot
// be read.
std::vector<std::string> ListLogFiles(const std::filesystem::path& folder);

// Deletes every plain file directly in folder whose name matches mask ("*",
// "*.*": every file, as on Windows; otherwise a shell pattern) and whose
// last-write time lies before now minus days whole days of 24 hours: a file
// of exactly that age stays. The first failure raises std::runtime_error with
// the system's reason; files deleted before stay deleted. Returns the number
// deleted. days must not be negative (std::invalid_argument).
int DeleteFilesOlderThan(int days, const std::filesystem::path& folder, std::string_view mask,
                         clock::TimePoint now);

// DeleteFilesOlderThan(days, sub-folder, "*.*") for every sub-folder directly
// in archive, in the order the file system lists them; files directly in
// archive and folders further down are not touched.
int PruneLogArchive(const std::filesystem::path& archive, int days, clock::TimePoint now);

}  // namespace vek::konfig
