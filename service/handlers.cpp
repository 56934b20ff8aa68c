/*
 * Holds the process's handler table, created empty on first use.
 */
#include "service/handlers.h"

namespace vek {

ServiceHandlers& Handlers() {
  static ServiceHandlers table;
  return table;
}

}  // namespace vek
