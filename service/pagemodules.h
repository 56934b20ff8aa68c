// The page-content routines of the core (status boards, start box, header
// badge) put into the page engine's slots, bound to the service object's
// options, and the wiki file route.
#pragma once

namespace vek {

// Fills the slots once, before the service starts; the service start keeps
// them when it adds its own fields.
void RegisterPageModules();

}  // namespace vek
