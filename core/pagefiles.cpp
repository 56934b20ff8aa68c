#include "core/pagefiles.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/pagetext.h"
#include "platform/paths.h"
#include "platform/paths_filecache.h"
#include "platform/text.h"

namespace vek::pagefiles {

namespace fs = std::filesystem;

namespace {

// What the engine made of its files' look-ups, per thread, for as long as
// the look-ups it was made of hold (one generation of the folders' watch):
// a page names the same few files at every request.
enum class Kind : char { kExists = 'e', kFile = 'f', kTarget = 't' };
struct Answer {
  bool exists = false;
  std::shared_ptr<const PageFile> file;
  std::optional<std::string> target;
};
struct Answers {
  std::uint64_t generation = 0;
  std::unordered_map<std::string, Answer> byKey;
  std::string key;  // the key being asked for (no new text per question)
};
thread_local Answers t_answers;
constexpr std::size_t kMaxAnswers = 1024;

// The answer kept for the question, or nullptr; the question's key stays in
// t_answers.key for Keep.
const Answer* Kept(Kind kind, const fs::path& programFolder, std::string_view name) {
  const std::uint64_t generation = paths::LookUpGeneration();
  if (generation != t_answers.generation) {
    t_answers.byKey.clear();
    t_answers.generation = generation;
  }
  if (generation == 0) return nullptr;
  std::string& key = t_answers.key;
  key.assign(1, static_cast<char>(kind));
  key += programFolder.native();
  key += '\0';
  key += name;
  const auto it = t_answers.byKey.find(key);
  return it == t_answers.byKey.end() ? nullptr : &it->second;
}

// Keeps the answer to the question Kept was last asked (in this generation).
void Keep(Answer answer) {
  if (t_answers.generation == 0) return;
  if (t_answers.byKey.size() >= kMaxAnswers) t_answers.byKey.clear();
  t_answers.byKey.insert_or_assign(t_answers.key, std::move(answer));
}

}  // namespace

std::optional<fs::path> Resolve(const fs::path& programFolder, std::string_view logicalPath) {
  return paths::ResolveNoCase(programFolder, logicalPath);
}

bool Exists(const fs::path& programFolder, std::string_view logicalPath) {
  if (const Answer* known = Kept(Kind::kExists, programFolder, logicalPath)) return known->exists;
  std::string file;
  bool throughLink = false, kept = false;
  std::optional<paths::FileStamp> stamp;
  const bool found = paths::ResolveNoCaseText(programFolder, logicalPath, file, throughLink, stamp, kept);
  if (kept) Keep(Answer{found, nullptr, std::nullopt});
  return found;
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
  if (const Answer* known = Kept(Kind::kFile, programFolder, logicalPath)) return known->file;
  bool throughLink = false, kept = false;
  std::optional<paths::FileStamp> stamp;
  std::string file;
  const bool found = paths::ResolveNoCaseText(programFolder, logicalPath, file, throughLink, stamp, kept);
  // (a look-up that took no stamp of the file, as one found without case,
  // has the file looked at each time: its content is not watched)
  kept = kept && stamp.has_value();
  if (found && !stamp) stamp = paths::StampOf(file);
  if (!found || !stamp || !stamp->regular)
    throw std::runtime_error("Datei \"" + std::string(logicalPath) + "\" nicht gefunden");
  const std::string& key = file;
  if (auto hit = PageFiles().Find(key, *stamp)) {
    if (kept) Keep(Answer{true, hit, std::nullopt});
    return hit;
  }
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
  if (kept) Keep(Answer{true, read, std::nullopt});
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
  if (const Answer* known = Kept(Kind::kTarget, programFolder, name)) return known->target;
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
  bool htmlLink = false, fileLink = false, htmlKept = false, fileKept = false;
  std::optional<paths::FileStamp> stamp;
  std::string html, file;
  const bool haveHtml = paths::ResolveNoCaseText(programFolder, "html", html, htmlLink, stamp, htmlKept);
  const bool haveFile = paths::ResolveNoCaseText(programFolder, logical, file, fileLink, stamp, fileKept);
  // (both found through no link and kept: the answer is made of them alone)
  const bool keep = haveHtml && haveFile && htmlKept && fileKept;
  if (haveHtml && haveFile && (htmlLink || fileLink || !TextBelow(file, html)) &&
      !paths::IsInside(file, html)) {
    if (keep) Keep(Answer{false, nullptr, std::nullopt});
    return std::nullopt;
  }
  if (haveHtml && !haveFile) {
    // not there (yet): the lexical place must still be inside
    fs::path lexical = html;
    for (const auto& p : parts) lexical /= p;
    if (!paths::IsInside(lexical, html)) return std::nullopt;
  }
  if (keep) Keep(Answer{true, nullptr, logical});
  return logical;
}

}  // namespace vek::pagefiles
