// The texts of a storm-damage sighting: the priority of its code, the
// equipment of the checked items and the feedback message written into the
// operation.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// "0" "Ungesichtet", "1" "Hoch", "2" "Mittel", "3" "Niedrig"; any other
// code the empty text.
std::string SightingPriority(std::string_view code);

// The texts of the items technik1 … technik6 whose value is exactly their
// code (the item's number minus one), in item order, each with its ", ".
std::string SightingEquipment(std::string_view params);

// The six item values joined as sent (a missing one adds nothing).
std::string SightingEquipmentCodes(std::string_view params);

// The feedback message of a sighting form, line-break codes turned into
// line feeds.
std::string SightingMessage(std::string_view params);

}  // namespace vek
