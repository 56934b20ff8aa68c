// The quick road for plain static files of the folder html: requests whose
// answer can only come from the static-file rule of the dispatcher are
// answered on the HTTP server's I/O thread, with the same status, headers
// and body the dispatcher gives, from a small cache of file contents (files
// too large for it go out as the open file). Every other request, and every
// case that road cannot decide for sure (case-blind names, refusals,
// errors), goes the full way through the dispatcher.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/http_prepared.h"
#include "platform/http_response.h"
#include "platform/paths_filecache.h"

namespace vek {

class Tvekwebservice;

// Contents of small files by their device and inode, checked against the
// file on every use: a file changed, replaced or rewritten on disk is read
// anew. Safe on several threads at once.
class StaticFileCache {
 public:
  struct Limits {
    std::size_t maxFileSize = 256 * 1024;        // larger files are not kept
    std::size_t maxTotalSize = 16 * 1024 * 1024;  // all contents together
    std::size_t maxEntries = 4096;
  };
  StaticFileCache();
  explicit StaticFileCache(Limits limits);

  // The whole content of the regular file open as fd (st: its fstat); from
  // memory when it was read before and is unchanged. Null when it is too
  // large or cannot be read whole and consistently.
  std::shared_ptr<const std::string> Contents(int fd, const struct stat& st);

  std::size_t entries() const { return cache_.entries(); }
  std::size_t totalSize() const { return cache_.bytes(); }

 private:
  Limits limits_;
  paths::StampedCache<std::string> cache_;  // by device and inode
};

// The quick road's state: the file cache and the open folder html.
class StaticFiles {
 public:
  explicit StaticFiles(StaticFileCache::Limits limits = {});
  ~StaticFiles();
  StaticFiles(const StaticFiles&) = delete;
  StaticFiles& operator=(const StaticFiles&) = delete;

  // The answer of the static-file rule for a GET or HEAD request with this
  // target, when it is sure that the dispatcher would give exactly that
  // answer: fills response and gives true. False, response untouched, when
  // the request must take the full way.
  bool Answer(Tvekwebservice& service, std::string_view method, std::string_view target,
              http::HttpResponse& response);

  StaticFileCache& cache() { return cache_; }
  // Names below html known to lead to a kept file without a link.
  std::size_t knownNames() const { return known_.entries(); }

 private:
  struct Folder;
  struct Known;
  // The folder open as a descriptor, the one its path names now (stamp: its
  // stamp now); null when it is no folder.
  std::shared_ptr<const Folder> CurrentFolder(const std::string& path, paths::FileStamp& stamp);
  // The prepared answer of a known name whose folders and file are unchanged.
  std::shared_ptr<const http::PreparedAnswer> KnownAnswer(const Folder& folder,
                                                          const paths::FileStamp& folderStamp,
                                                          const std::string& relative);
  // Keeps relative as known when it leads to the file st (the bytes kept
  // for it) through folders only, all of them settled, with its answer
  // prepared: the file's bytes as the content type.
  void Remember(const Folder& folder, const paths::FileStamp& folderStamp,
                const std::string& relative, const struct stat& st,
                std::shared_ptr<const std::string> bytes, std::string_view contentType);

  StaticFileCache cache_;
  // By the name below html; valid for one stamp of html itself.
  paths::StampedCache<Known> known_;
  std::mutex folderMu_;
  std::shared_ptr<const Folder> folder_;
};

}  // namespace vek
