// The generator's front to the symbol assistant: shows the dialog modally
// and gives the description the user composed there.
#pragma once

#include <string>

namespace vek {

// The description (or, with bEncodeBase64, its stored reference "VEKTZ_" +
// Base64); empty when the user cancels, when the process has no widget
// application, or on any other failure.
std::string GetTZFromGenerator(bool bEncodeBase64);

}  // namespace vek
