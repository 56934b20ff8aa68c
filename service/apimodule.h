// The data-exchange interface in the service: its start (initAPI), debug
// level, token endpoint /jwt and REST router /api, wired into the handler
// table. Call once before the service starts.
#pragma once

namespace vek {

void RegisterAPIModule();

}  // namespace vek
