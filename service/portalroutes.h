// The single sign-on of a portal (action=auth without a session) and the
// template export data.json of the logged-in pages.
#pragma once

namespace vek {

// Fills the slots ExternalJWTLogin and DoJSONExport once, before the
// service starts.
void RegisterPortalRoutes();

}  // namespace vek
