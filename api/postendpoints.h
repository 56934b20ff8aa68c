// The POST endpoints of operations and the map layer: /api/posteinsaetze,
// /api/posteinsatzabschluss and /api/postlagekarte, each on the common road
// of api/posthandler.h.
#pragma once

namespace vek {

// Fills the three rows of the endpoint table, and those of
// RegisterRecordPostEndpoints.
void RegisterPostEndpoints();

// The rows of an operation's records (api/postrecords.cpp): feedback
// messages, journal, measures, sections, resources, damages, patients and
// photos, and the deletion of resources, damages and patients.
void RegisterRecordPostEndpoints();

}  // namespace vek
