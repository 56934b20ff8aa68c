// Wires the session timer body and the session administration pages into
// the service's handler table (on the service's session list). Call once
// before the service starts.
#pragma once

namespace vek {

void RegisterSessionAdmin();

}  // namespace vek
