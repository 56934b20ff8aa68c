// The one thread that draws documents. Qt keeps font engines and glyph
// caches per thread; drawing every document on one long-lived thread keeps
// one set of them instead of one per request worker that ever drew.
//
// A second long-lived thread beside it takes the parts of a document's work
// that need no layout and can run apart (reading the HTML of a report's
// segments), so that a report uses a second core where there is one.
#pragma once

#include <functional>
#include <future>
#include <string>

namespace vek {

// Runs job on the document thread and waits for it; its result or its
// exception comes back to the caller. Jobs run one after the other.
std::string RunOnDocumentThread(const std::function<std::string()>& job);

// Starts job on the helper thread; the future gives its end or its
// exception. Jobs run one after the other. The caller must wait for the
// future before it lets go of anything the job uses.
std::future<void> RunBesideDocumentThread(std::function<void()> job);

}  // namespace vek
