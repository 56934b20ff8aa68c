// The POST endpoints of units and events: /api/dispoem, /api/postementz,
// /api/postemabschnitt, /api/postembesatzung, /api/postembesea and
// /api/postereignisse, each on the common road of api/posthandler.h.
#pragma once

namespace vek {

// Fills their rows of the endpoint table (called by RegisterPostEndpoints).
void RegisterUnitPostEndpoints();

}  // namespace vek
