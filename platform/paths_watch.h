// Whole path look-ups kept across pieces of work while the kernel reports no
// change in the folders they passed (inotify). A page names a handful of
// files through several folders; looked up anew, each costs a look at every
// folder and file on its way, at every request. Kept, a piece of work costs
// one read of the notification queue.
//
// The queue is read at the start of each piece of work (and at each look-up
// outside one): an edit, a new or removed file, a rename or a change of
// rights is queued by the kernel while the call that made it runs, so the
// next look-up after it has returned sees it, as a look at the disk would.
// Only folders on local file systems are watched (a network file system
// reports no change made elsewhere), only look-ups through no symbolic link
// below their base are kept (a link's target lies outside the watched
// folders), and any change that might touch a kept look-up drops them all:
// changes to templates and lists are rare, reads are not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek::paths::watch {

// The notification queue read; the generation of kept look-ups now valid.
// 0: nothing is kept (no watching on this system).
std::uint64_t Current();

// Watches the folder (its entries and the folder itself) and notes the name
// in it that a look-up is about to look at, whose content or rights may
// change (entries added, removed or renamed drop kept look-ups in any case).
// Called before the look, so that a change while it runs is not missed.
// False when the folder cannot be watched: nothing that passed it may be
// kept.
bool Watch(const std::string& folder, std::string_view name);

// For tests: turns keeping off (the look-ups go to the disk each time) or on.
void SetEnabled(bool enabled);

}  // namespace vek::paths::watch
