/*
 * Puts both operation handlers into the shared table, replacing the 501 answer for their routes.
 */
#include "service/operationroutes.h"

#include "operations/einsatzexport.h"
#include "operations/einsatzfoto.h"
#include "service/handlers.h"

namespace vek {

void RegisterOperationRoutes() {
  Handlers().EinsatzExport = EinsatzExport;
  Handlers().EinsatzFoto = EinsatzFoto;
}

}  // namespace vek
