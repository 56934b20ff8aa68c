// Names as the database compares them. Place names (STANDORT, the roles of
// the interface, a department's place) and user names (BENUTZERNAME) live in
// columns of the collation utf8mb4_general_ci: letter case and accents do
// not count ("NORDHEIM" is "Nordheim", "MÜLLER" is "Müller" and "Muller"),
// "ß" is "s", trailing blanks do not count, and every character beyond the
// Basic Multilingual Plane weighs as any other. Every rights and account
// check that compares such names outside SQL compares them here, so that it
// decides as a WHERE on the column would.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// The name's weights in that collation: two names are the same exactly when
// their keys are equal (usable as a map key). Bytes that are not UTF-8 keep
// keys of their own, equal only to the same bytes.
std::string NameKey(std::string_view name);

// NameKey(a) == NameKey(b), without building the keys.
bool SameName(std::string_view a, std::string_view b);

}  // namespace vek
