// The POST endpoints of operations and the map layer: /api/posteinsaetze,
// /api/posteinsatzabschluss and /api/postlagekarte, each on the common road
// of api/posthandler.h.
#pragma once

namespace vek {

// Fills the three rows of the endpoint table.
void RegisterPostEndpoints();

}  // namespace vek
