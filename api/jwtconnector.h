// The token program of the single sign-on: jwt.exe in the program folder
// (a Linux executable of that name) checks a portal's token and prints the
// user it stands for, one "key=value" line each (benutzer, funktion, rolle,
// ort; "error=" for a refusal).
//
// The program is started with posix_spawn and the argument list [path,
// token], never through a shell; stdin and stderr are /dev/null, stdout a
// pipe, no other descriptor of the service is inherited, and it runs in a
// process group of its own. The output is read until 840 ms after the start,
// or less: once it holds more than three whole lines, a whole line holding
// "error=", or the pipe ends. Then the group is killed with SIGKILL and the
// program is always reaped, so no request waits longer and no zombie stays.
// The token is never logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vek {

inline constexpr std::chrono::milliseconds kTokenProgramWait{840};
// Output beyond this many bytes is not read.
inline constexpr std::size_t kTokenProgramOutputLimit = 64 * 1024;

class TVEKJWTConnector {
 public:
  // The program jwt.exe in the folder.
  explicit TVEKJWTConnector(std::filesystem::path programFolder);

  // The program's output as it came (lines ended by line feeds, carriage
  // returns kept). Raises std::runtime_error "Anwendung jwt.exe nicht
  // vorhanden." when there is no such program, and when it cannot be
  // started.
  std::string GetConvertedStr(std::string_view jwt) const;

 private:
  std::filesystem::path program_;
};

// The output of the token program of the program folder for the token,
// trimmed, as UTF-8 (bytes that are not UTF-8 read as Windows-1252). Raises
// as GetConvertedStr.
std::string ConvertExternalToken(std::string_view token);

}  // namespace vek
