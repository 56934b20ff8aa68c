// The situation module's part of the service: its actions, the message list
// and the operation links of the page engine, and the header badge of the
// site dispatch.
#pragma once

namespace vek {

// Fills the slots once, before the service starts.
void RegisterSituationModule();

}  // namespace vek
