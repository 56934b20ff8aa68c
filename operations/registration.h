// Operation handling fills its slots of the core's action dispatch; the
// program calls this once before the service starts.
#pragma once

namespace vek {

void RegisterOperationHandlers();

}  // namespace vek
