#include "operations/registration.h"

#include "core/actiondispatch.h"
#include "operations/einsatzmittel.h"
#include "operations/operationactions.h"

namespace vek {

void RegisterOperationHandlers() {
  SetActionHandler("createeinsatz", Createeinsatz);
  SetActionHandler("closeeinsatz", CloseEinsatz);
  SetActionHandler("transportanforderung", Savetransportanf);
  SetActionHandler("ebneu", ebneu);
  SetActionHandler("ebupdate", EBUpdate);
  SetActionHandler("saveeb", SaveEB);
  SetActionHandler("savewacheinteilung", savewacheinteilung);
  SetActionHandler("saveuwsichtung", SaveUWSichtung);
  SetActionHandler("emdispo", EMDispo);
  ActionModuleHooks().SetStatus = SetStatus;
}

}  // namespace vek
