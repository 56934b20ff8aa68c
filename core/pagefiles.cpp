#include "core/pagefiles.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/pagetext.h"
#include "platform/paths.h"
#include "platform/paths_filecache.h"
#include "platform/text.h"

namespace vek::pagefiles {

namespace fs = std::filesystem;

std::optional<fs::path> Resolve(const fs::path& programFolder, std::string_view logicalPath) {
  return paths::ResolveNoCase(programFolder, logicalPath);
}

bool Exists(const fs::path& programFolder, std::string_view logicalPath) {
  std::string file;
  bool throughLink = false;
  std::optional<paths::FileStamp> stamp;
  return paths::ResolveNoCaseText(programFolder, logicalPath, file, throughLink, stamp);
}

namespace {

// Templates and lists as read, kept while their file is unchanged.
paths::StampedCache<PageFile>& PageFiles() {
  static paths::StampedCache<PageFile> cache(1024, 32u << 20);
  return cache;
}

}  // namespace

std::shared_ptr<const PageFile> ReadPageFile(const fs::path& programFolder,
                                             std::string_view logicalPath) {
  bool throughLink = false;
  std::optional<paths::FileStamp> stamp;
  std::string file;
  const bool found = paths::ResolveNoCaseText(programFolder, logicalPath, file, throughLink, stamp);
  if (found && !stamp) stamp = paths::StampOf(file);
  if (!found || !stamp || !stamp->regular)
    throw std::runtime_error("Datei \"" + std::string(logicalPath) + "\" nicht gefunden");
  const std::string& key = file;
  if (auto hit = PageFiles().Find(key, *stamp)) return hit;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Datei \"" + std::string(logicalPath) + "\" kann nicht geöffnet werden");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Datei \"" + std::string(logicalPath) + "\" kann nicht gelesen werden");
  auto read = std::make_shared<PageFile>();
  read->text = JoinLinesCrLf(text::DecodeTextFile(bytes.str()));
  read->hasInc = ContainsText(read->text, "{inc}");
  // Stored under the stamp taken before reading: a file changed meanwhile
  // has another stamp by the next call and is read again.
  PageFiles().Store(key, *stamp, read, read->text.size() + sizeof(PageFile));
  return read;
}

namespace {

// Whether path is folder or lies below it, as written (no link involved).
bool TextBelow(std::string_view path, std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  if (path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

}  // namespace

std::optional<std::string> HtmlTarget(const fs::path& programFolder, std::string_view name) {
  std::vector<std::string_view> parts;  // (of name)
  parts.reserve(8);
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
  logical.reserve(logical.size() + name.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) logical += '\\';
    logical += parts[k];
  }
  // A link below html must not lead out of it either.
  bool htmlLink = false, fileLink = false;
  std::optional<paths::FileStamp> stamp;
  std::string html, file;
  const bool haveHtml = paths::ResolveNoCaseText(programFolder, "html", html, htmlLink, stamp);
  const bool haveFile = paths::ResolveNoCaseText(programFolder, logical, file, fileLink, stamp);
  if (haveHtml && haveFile && (htmlLink || fileLink || !TextBelow(file, html)) &&
      !paths::IsInside(file, html))
    return std::nullopt;
  if (haveHtml && !haveFile) {
    // not there (yet): the lexical place must still be inside
    fs::path lexical = html;
    for (const auto& p : parts) lexical /= p;
    if (!paths::IsInside(lexical, html)) return std::nullopt;
  }
  return logical;
}

}  // namespace vek::pagefiles
