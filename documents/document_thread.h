// The one thread that draws documents. Qt keeps font engines and glyph
// caches per thread; drawing every document on one long-lived thread keeps
// one set of them instead of one per request worker that ever drew.
#pragma once

#include <functional>
#include <string>

namespace vek {

// Runs job on the document thread and waits for it; its result or its
// exception comes back to the caller. Jobs run one after the other.
std::string RunOnDocumentThread(const std::function<std::string()>& job);

}  // namespace vek
