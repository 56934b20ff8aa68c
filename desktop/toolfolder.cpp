/*
 * Scans the arguments from left to right and sets the program folder once, after the loop, so the
 * last folder given wins.
 */
#include "desktop/toolfolder.h"

#include <stdexcept>
#include <string_view>

#include "platform/paths.h"

namespace vek::desktop {

std::optional<std::filesystem::path> ApplyDirArgument(int argc, char** argv) {
  std::optional<std::filesystem::path> dir;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--dir") {
      if (i + 1 >= argc) throw std::runtime_error("--dir ohne Ordner");
      // ++i consumes the value, so it is not read as an option itself.
      dir = std::filesystem::absolute(argv[++i]);
    } else if (a.starts_with("--dir=")) {
      dir = std::filesystem::absolute(std::string(a.substr(6)));
    }
  }
  if (dir) vek::paths::SetProgramFolder(*dir);
  return dir;
}

}  // namespace vek::desktop
