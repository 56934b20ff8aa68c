/*
 * Puts the portal login and the JSON export into the service's handler table.
 */
#include "service/portalroutes.h"

#include "api/jsonexport.h"
#include "api/singlesignon.h"
#include "service/handlers.h"

namespace vek {

void RegisterPortalRoutes() {
  Handlers().ExternalJWTLogin = ExternalJWTLogin;
  Handlers().DoJSONExport = DoJSONExport;
}

}  // namespace vek
