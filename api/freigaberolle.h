// The role of one operation release (einsatz_freigabe row by ID).
#pragma once

#include <string>
#include <string_view>

namespace vek {

// That row's BENUTZERROLLE; empty when there is no such row (or its role
// is NULL, or the ID is no whole number). Takes a pooled connection of its
// own; raises on a database failure.
std::string QueryFreigabeRolle(std::string_view id);

}  // namespace vek
