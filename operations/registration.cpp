#include "operations/registration.h"

#include "core/actiondispatch.h"
#include "operations/operationactions.h"

namespace vek {

void RegisterOperationHandlers() {
  SetActionHandler("createeinsatz", Createeinsatz);
  SetActionHandler("closeeinsatz", CloseEinsatz);
  SetActionHandler("transportanforderung", Savetransportanf);
}

}  // namespace vek
