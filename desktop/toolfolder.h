// The program folder of a desktop tool: the folder of its executable, or the
// folder after --dir on the command line (as for vekweb).
#pragma once

#include <filesystem>
#include <optional>

namespace vek::desktop {

// Reads "--dir FOLDER" (or "--dir=FOLDER") from the arguments and makes it the
// program folder. Nothing when it is not given; raises std::runtime_error when
// --dir has no value.
std::optional<std::filesystem::path> ApplyDirArgument(int argc, char** argv);

}  // namespace vek::desktop
