#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "platform/paths_filecache.h"
#include "platform/paths_watch.h"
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

// folder / name as fs::path writes it, on the plain text.
std::string Child(const std::string& folder, const std::string& name) {
  std::string out;
  out.reserve(folder.size() + 1 + name.size());
  out = folder;
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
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

namespace {

// The names of a folder with whether each is a symbolic link, sorted by
// name; kept while the folder's stamp stays the same (an entry added,
// removed or renamed changes the folder's modification time).
struct Listing {
  std::vector<std::pair<std::string, bool>> names;
};

StampedCache<Listing>& Listings() {
  static StampedCache<Listing> cache(512, 8u << 20);
  return cache;
}

// One component looked up in a folder: the entry's name, whether it is a
// symbolic link, and the stamp of what it names when a look at it gave one.
struct Step {
  bool found = false;
  std::string name;
  bool link = false;
  std::optional<FileStamp> stamp;
};

// A whole lookup: its result, whether it passed a link, the stamp it took.
struct Resolved {
  bool found = false;
  std::string result;
  bool throughLink = false;
  std::optional<FileStamp> stamp;
  bool kept = false;  // holds for the generation it was made in
};

// What the thread's ResolveMemo holders have looked up so far.
struct Memo {
  int holders = 0;
  std::uint64_t generation = 0;  // of the kept look-ups, read as the first holder began
  std::unordered_map<std::string, Step> steps;
  std::unordered_map<std::string, std::shared_ptr<const Listing>> listings;
  // Stamps of folders entered by a step (the look at the entry gave them).
  std::unordered_map<std::string, FileStamp> folders;
  // Whole lookups by base and relative path.
  std::unordered_map<std::string, Resolved> resolved;
};
thread_local Memo t_memo;
constexpr std::size_t kMemoLimit = 4096;

// Whole look-ups of every thread, kept for one generation of the folders'
// watch (platform/paths_watch.h).
struct KeptLookUps {
  std::shared_mutex mutex;
  std::uint64_t generation = 0;
  std::unordered_map<std::string, Resolved> resolved;
  std::atomic<std::uint64_t> hits{0};
};
KeptLookUps& Kept() {
  static KeptLookUps* kept = new KeptLookUps;  // used by threads until the very end
  return *kept;
}
constexpr std::size_t kKeptLimit = 4096;

bool FindKept(const std::string& key, std::uint64_t generation, Resolved& out) {
  KeptLookUps& k = Kept();
  std::shared_lock lock(k.mutex);
  if (k.generation != generation) return false;
  auto it = k.resolved.find(key);
  if (it == k.resolved.end()) return false;
  out = it->second;
  k.hits.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool StoreKept(const std::string& key, std::uint64_t generation, const Resolved& value) {
  KeptLookUps& k = Kept();
  std::unique_lock lock(k.mutex);
  if (generation < k.generation) return false;  // looked up before a change
  if (generation > k.generation || k.resolved.size() >= kKeptLimit) {
    k.resolved.clear();
    k.generation = generation;
  }
  k.resolved.insert_or_assign(key, value);
  return true;
}

// A key of the memo's maps, written into a buffer of the thread's own (a
// look-up makes no copy; only a new entry does).
const std::string& MemoKey(std::string_view a, std::string_view b) {
  thread_local std::string key;
  key.assign(a);
  key += '\0';
  key += b;
  return key;
}

// The listing of a folder for its stamp as taken now, or as a step of this
// piece of work took it (the same look at the folder, not taken twice).
std::shared_ptr<const Listing> ReadListing(const std::string& folder) {
  std::optional<FileStamp> stamp;
  if (t_memo.holders > 0) {
    auto known = t_memo.folders.find(folder);
    if (known != t_memo.folders.end()) stamp = known->second;
  }
  if (!stamp) stamp = StampOf(folder);
  if (!stamp || !stamp->directory) return nullptr;
  const std::string& key = folder;
  if (auto hit = Listings().Find(key, *stamp)) return hit;
  auto listing = std::make_shared<Listing>();
  std::error_code ec;
  std::size_t bytes = sizeof(Listing);
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code lec;
    std::string name = it->path().filename().string();
    bytes += name.size() + sizeof(std::pair<std::string, bool>);
    const bool link = it->is_symlink(lec);
    listing->names.emplace_back(std::move(name), link);
  }
  if (ec) return nullptr;
  std::sort(listing->names.begin(), listing->names.end());
  Listings().Store(key, *stamp, listing, bytes);
  return listing;
}

std::shared_ptr<const Listing> ListFolder(const std::string& folder) {
  if (t_memo.holders == 0) return ReadListing(folder);
  auto it = t_memo.listings.find(folder);
  if (it != t_memo.listings.end()) return it->second;
  auto listing = ReadListing(folder);
  if (t_memo.listings.size() < kMemoLimit) t_memo.listings.emplace(folder, listing);
  return listing;
}

// A listing already read by this thread's memo holders, or nullptr.
std::shared_ptr<const Listing> MemoListing(const std::string& folder) {
  if (t_memo.holders == 0) return nullptr;
  auto it = t_memo.listings.find(folder);
  return it == t_memo.listings.end() ? nullptr : it->second;
}

// lstat of a path: whether it exists (links followed, as fs::exists), whether
// it is a symbolic link itself, and the stamp of what it names.
Step ExistsExact(const std::string& p, const std::string& name) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return {};
  const bool link = S_ISLNK(st.st_mode);
  if (link && ::stat(p.c_str(), &st) != 0) return {};
  return {true, name, link, StampFromStat(st)};
}

// The listing kept for a folder whose stamp this piece of work has taken
// already: it answers for every entry (also for a name that is not there)
// without another look at the disk. nullptr when there is none.
std::shared_ptr<const Listing> KeptListing(const std::string& folder) {
  if (t_memo.holders == 0) return nullptr;
  if (auto mine = MemoListing(folder)) return mine;
  auto known = t_memo.folders.find(folder);
  if (known == t_memo.folders.end() || !known->second.directory) return nullptr;
  auto kept = Listings().Find(folder, known->second);
  if (kept && t_memo.listings.size() < kMemoLimit) t_memo.listings.emplace(folder, kept);
  return kept;
}

Step LookUp(const std::string& folder, const std::string& part) {
  // A listing known to be the folder's as it is now tells at once that a
  // name is not there; a name that is there is looked at (its stamp is
  // wanted: a file's for its content, a folder's for its listing).
  const auto known = KeptListing(folder);
  bool listed = true;
  if (known) {
    const auto at = std::lower_bound(known->names.begin(), known->names.end(),
                                     std::make_pair(part, false));
    listed = at != known->names.end() && at->first == part;
  }
  if (listed) {
    Step exact = ExistsExact(Child(folder, part), part);
    if (exact.found) return exact;
  }
  // Without case: the first match in name order, so the result does not
  // depend on the order the directory lists its entries.
  const auto listing = known ? known : ListFolder(folder);
  if (!listing) return {};
  for (const auto& entry : listing->names)
    if (text::SameTextAscii(entry.first, part))
      return {true, entry.first, entry.second, std::nullopt};  // sorted: the least name
  return {};
}

Step FindStep(const std::string& folder, const std::string& part) {
  if (t_memo.holders == 0) return LookUp(folder, part);
  auto it = t_memo.steps.find(MemoKey(folder, part));
  if (it != t_memo.steps.end()) return it->second;
  Step step = LookUp(folder, part);
  if (step.found && step.stamp && step.stamp->directory && t_memo.folders.size() < kMemoLimit)
    t_memo.folders.emplace(Child(folder, step.name), *step.stamp);
  if (t_memo.steps.size() < kMemoLimit) t_memo.steps.emplace(MemoKey(folder, part), step);
  return step;
}

bool ResolveUncached(const fs::path& base, std::string_view relative, std::string& result,
                     bool& throughLink, std::optional<FileStamp>& stamp, bool& watched);

}  // namespace

ResolveMemo::ResolveMemo() {
  if (++t_memo.holders == 1) t_memo.generation = watch::Current();
}

std::uint64_t KeptLookUpHits() { return Kept().hits.load(std::memory_order_relaxed); }

ResolveMemo::~ResolveMemo() {
  if (--t_memo.holders == 0) {
    t_memo.steps.clear();
    t_memo.listings.clear();
    t_memo.folders.clear();
    t_memo.resolved.clear();
  }
}

std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   std::string_view relative) {
  bool throughLink = false;
  return ResolveNoCase(base, relative, throughLink);
}

std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   std::string_view relative, bool& throughLink) {
  std::optional<FileStamp> stamp;
  return ResolveNoCase(base, relative, throughLink, stamp);
}

std::optional<std::filesystem::path> ResolveNoCase(const std::filesystem::path& base,
                                                   std::string_view relative, bool& throughLink,
                                                   std::optional<FileStamp>& stamp) {
  std::string result;
  if (!ResolveNoCaseText(base, relative, result, throughLink, stamp)) return std::nullopt;
  return fs::path(std::move(result));
}

bool ResolveNoCaseText(const std::filesystem::path& base, std::string_view relative,
                       std::string& result, bool& throughLink, std::optional<FileStamp>& stamp) {
  bool kept = false;
  return ResolveNoCaseText(base, relative, result, throughLink, stamp, kept);
}

std::uint64_t LookUpGeneration() { return t_memo.holders > 0 ? t_memo.generation : watch::Current(); }

bool ResolveNoCaseText(const std::filesystem::path& base, std::string_view relative,
                       std::string& result, bool& throughLink, std::optional<FileStamp>& stamp,
                       bool& kept) {
  const auto answer = [&](const Resolved& r) {
    throughLink = r.throughLink;
    stamp = r.stamp;
    result = r.result;
    kept = r.kept;
    return r.found;
  };
  if (t_memo.holders > 0) {
    const std::string& key = MemoKey(base.native(), relative);
    auto it = t_memo.resolved.find(key);
    if (it != t_memo.resolved.end()) return answer(it->second);
  }
  const std::uint64_t generation = t_memo.holders > 0 ? t_memo.generation : watch::Current();
  Resolved known;
  bool found;
  if (generation != 0 && FindKept(MemoKey(base.native(), relative), generation, known)) {
    found = answer(known);
    kept = true;
  } else {
    bool watched = generation != 0;
    found = ResolveUncached(base, relative, result, throughLink, stamp, watched);
    // Kept: what passed watched folders only and no link, with a stamp that
    // has settled (a file just written is looked at again until then, as
    // its content is: paths_filecache.h).
    kept = watched && !throughLink && (!stamp || stamp->settled) &&
           StoreKept(MemoKey(base.native(), relative), generation,
                     Resolved{found, found ? result : std::string(), throughLink, stamp, true});
  }
  if (t_memo.holders > 0 && t_memo.resolved.size() < kMemoLimit)
    t_memo.resolved.emplace(MemoKey(base.native(), relative),
                            Resolved{found, found ? result : std::string(), throughLink, stamp, kept});
  return found;
}

namespace {

bool ResolveUncached(const fs::path& base, std::string_view relative, std::string& current,
                     bool& throughLink, std::optional<FileStamp>& stamp, bool& watched) {
  const bool watching = watched;
  throughLink = false;
  stamp.reset();
  current = base.native();
  std::size_t depth = 0;
  std::string part;
  for (std::size_t i = 0; i < relative.size();) {
    const std::size_t end = std::min(relative.find_first_of("/\\", i), relative.size());
    part.assign(relative.substr(i, end - i));
    i = end + 1;
    if (part.empty()) continue;
    stamp.reset();
    if (part == ".") continue;
    if (part == "..") {
      if (depth == 0) return false;  // would leave base
      current = fs::path(current).parent_path().native();
      --depth;
      continue;
    }
    // Watched before the look: a change while it runs is reported. Every
    // step asks, also after one could not be watched, so that a step this
    // piece of work remembers was always taken after its folder's watch.
    if (watching) watched = watch::Watch(current, part) && watched;
    Step step = FindStep(current, part);
    if (!step.found) return false;
    throughLink = throughLink || step.link;
    if (!current.empty() && current.back() != '/') current += '/';
    current += step.name;
    stamp = std::move(step.stamp);
    ++depth;
  }
  // Without a link below base the result is base itself or lies below it by
  // construction; through a link only the resolved place tells.
  if (throughLink && !IsInside(fs::path(current), base)) {
    stamp.reset();
    return false;
  }
  return true;
}

}  // namespace

}  // namespace vek::paths
