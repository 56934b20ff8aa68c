// The data-exchange interface in the service: its start (initAPI) and
// debug level, wired into the handler table. Call once before the service
// starts.
#pragma once

namespace vek {

void RegisterAPIModule();

}  // namespace vek
