// The quick roads of the HTTP server's I/O threads: GET and HEAD requests
// whose answer needs neither a worker nor the database are answered there,
// with exactly the answer the dispatcher gives: plain static files of the
// folder html (service/staticfiles.h) and, for a logged-in session,
// tactical-symbol SVG files (the session look-up is in memory; the symbol's
// SVG depends on its path alone and is kept in a bounded cache). Every other
// request takes the full way through the dispatcher.
#pragma once

#include <memory>
#include <string>

#include "documents/tz_delivery.h"
#include "platform/http_server.h"
#include "platform/paths_filecache.h"
#include "service/staticfiles.h"

namespace vek {

class Tvekwebservice;

// Symbol answers by working path. Only answers of drawn symbols are kept (a
// failure is answered, and logged, anew every time). Thread-safe.
class SymbolAnswers {
 public:
  SymbolAnswers(std::size_t maxEntries = 4096, std::size_t maxBytes = 16u << 20);
  std::shared_ptr<const TzAnswer> Get(const std::string& workingPath);
  std::size_t entries() const { return cache_.entries(); }

 private:
  paths::StampedCache<TzAnswer> cache_;
};

class QuickRoutes {
 public:
  explicit QuickRoutes(Tvekwebservice& service);
  // The server's quick handler.
  bool Answer(const http::QuickRequest& request, http::HttpResponse& response);

  StaticFiles& staticFiles() { return staticFiles_; }
  SymbolAnswers& symbols() { return symbols_; }

 private:
  Tvekwebservice& service_;
  StaticFiles staticFiles_;
  SymbolAnswers symbols_;
};

}  // namespace vek
