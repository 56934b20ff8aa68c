#include "core/pagefiles.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"

namespace vek::pagefiles {

namespace fs = std::filesystem;

std::optional<fs::path> Resolve(const fs::path& programFolder, std::string_view logicalPath) {
  return paths::ResolveNoCase(programFolder, logicalPath);
}

std::string ReadDecoded(const fs::path& programFolder, std::string_view logicalPath) {
  auto file = Resolve(programFolder, logicalPath);
  std::error_code ec;
  if (!file || !fs::is_regular_file(*file, ec))
    throw std::runtime_error("Datei \"" + std::string(logicalPath) + "\" nicht gefunden");
  std::ifstream in(*file, std::ios::binary);
  if (!in) throw std::runtime_error("Datei \"" + std::string(logicalPath) + "\" kann nicht geöffnet werden");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Datei \"" + std::string(logicalPath) + "\" kann nicht gelesen werden");
  return text::DecodeTextFile(bytes.str());
}

std::optional<std::string> HtmlTarget(const fs::path& programFolder, std::string_view name) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= name.size()) {
    std::size_t end = name.find_first_of("\\/", i);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(i, end - i);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;  // above html
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = end + 1;
  }
  std::string logical = "html\\";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) logical += '\\';
    logical += parts[k];
  }
  // A link below html must not lead out of it either.
  auto html = paths::ResolveNoCase(programFolder, "html");
  auto file = paths::ResolveNoCase(programFolder, logical);
  if (html && file && !paths::IsInside(*file, *html)) return std::nullopt;
  if (html && !file) {
    // not there (yet): the lexical place must still be inside
    fs::path lexical = *html;
    for (const auto& p : parts) lexical /= p;
    if (!paths::IsInside(lexical, *html)) return std::nullopt;
  }
  return logical;
}

}  // namespace vek::pagefiles
