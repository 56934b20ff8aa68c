#include "service/operationroutes.h"

#include "operations/einsatzexport.h"
#include "service/handlers.h"

namespace vek {

void RegisterOperationRoutes() { Handlers().EinsatzExport = EinsatzExport; }

}  // namespace vek
