// Binds the action dispatcher into the service: the handler table's
// doaction slot and the telegram sender of the core's saves (the service's
// sendtelegramm). Call once before the service starts.
#pragma once

namespace vek {

void RegisterActionHandlers();

}  // namespace vek
