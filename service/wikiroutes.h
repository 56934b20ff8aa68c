// The wiki's routes: the page view (service.html?wiki=, and the start page
// of a role whose start is wiki\wiki.htm), the edit form (wikiedit=), the
// editor dialogs (wikidlg.html) and the action savewiki.
#pragma once

namespace vek {

// Fills the slots once, before the service starts.
void RegisterWikiRoutes();

}  // namespace vek
