#include "platform/paths.h"

#include <unistd.h>

#include <mutex>
#include <vector>

#include "platform/text.h"

namespace vek::paths {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
fs::path g_programFolder;  // guarded by g_mutex; empty: not yet known

fs::path ExecutableFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) return exe.parent_path();
  return fs::current_path(ec);
}

fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) return p.lexically_normal();
  fs::path c = fs::weakly_canonical(abs, ec);
  if (ec) return abs.lexically_normal();
  return c;
}

std::vector<std::string> SplitComponents(std::string_view relative) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : relative) {
    if (c == '/' || c == '\\') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

}  // namespace

std::filesystem::path ProgramFolder() {
  std::lock_guard lock(g_mutex);
  if (g_programFolder.empty()) g_programFolder = ExecutableFolder();
  return g_programFolder;
}

void SetProgramFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  fs::path abs = fs::absolute(dir, ec);
  std::lock_guard lock(g_mutex);
  g_programFolder = ec ? dir : abs.lexically_normal();
}

std::string ToLinux(std::string_view windowsPath) {
  std::string out(windowsPath);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool IsInside(const std::filesystem::path& target, const std::filesystem::path& folder) {
  const fs::path t = Canonical(target);
  const fs::path f = Canonical(folder);
  auto ti = t.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi) {
    if (fi->empty()) continue;  // the empty last part of "dir/"
    if (ti == t.end() || *ti != *fi) return false;
    ++ti;
  }
  return true;
}

std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   std::string_view relative) {
  fs::path current = base;
  std::size_t depth = 0;
  for (const std::string& part : SplitComponents(relative)) {
    if (part == ".") continue;
    if (part == "..") {
      if (depth == 0) return std::nullopt;  // would leave base
      current = current.parent_path();
      --depth;
      continue;
    }
    std::error_code ec;
    fs::path exact = current / part;
    if (fs::exists(exact, ec)) {
      current = std::move(exact);
      ++depth;
      continue;
    }
    // Without case: the first match in name order, so the result does not
    // depend on the order the directory lists its entries.
    std::optional<std::string> found;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (text::SameTextAscii(name, part) && (!found || name < *found)) found = name;
    }
    if (!found) return std::nullopt;
    current /= *found;
    ++depth;
  }
  if (!IsInside(current, base)) return std::nullopt;
  return current;
}

}  // namespace vek::paths
