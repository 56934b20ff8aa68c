// The map layer an API user keeps for its organisation: one layer of the
// situation map per user ("Lagekarte_" + user in lower case + " (VEKsync)",
// LAGEKARTE 2, read-only in the browser) holding the posted element XML as
// one element row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

class Connection;

// The longest element row stored ("<vekmap>" + text + "</vekmap>"), in
// characters; a longer text is refused, nothing changed.
inline constexpr std::size_t kLagekarteMaxChars = 2000000;

std::string LagekarteLayerName(std::string_view user);

// Stores the text as the user's layer, or deletes the layer for the text
// "<>". Appends the LAYERID when a layer was written or deleted. Runs in
// one transaction that first locks the poster's BENUTZER row, so parallel
// first posts of one user leave one layer; retried on a deadlock. Raises on
// a database failure (nothing changed) and for an oversize text.
void SaveLagekarteLayer(Connection& con, std::string_view text, std::string_view user,
                        std::vector<std::string>& list);

}  // namespace vek
