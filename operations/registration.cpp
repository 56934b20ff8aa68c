#include "operations/registration.h"

#include "core/actiondispatch.h"
#include "operations/abschnitte.h"
#include "operations/einsatzkraefte.h"
#include "operations/einsatzmittel.h"
#include "operations/einsatzverlauf.h"
#include "operations/ereignisse.h"
#include "operations/ivena.h"
#include "operations/manv.h"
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
  SetActionHandler("addmanvpatient", addmanvpatient);
  SetActionHandler("editmanvpatient", editmanvpatient);
  SetActionHandler("savemanvboard", SaveManvBoard);
  SetActionHandler("assignivenamanv",
                   [](http::HttpRequest& request, http::HttpResponse&, WebSession*) { AssignIvenaManv(request); });
  SetActionHandler("manvzuweisung", ManvZuweisung);
  ActionModuleHooks().SetStatus = SetStatus;
  SetActionHandler("newabschnitt", NewAbschnitt);
  SetActionHandler("deleteabschnitt", deleteabschnitt);
  SetActionHandler("abschnittupdate", AbschnittUpdate);
  SetActionHandler("saveeinsatzleitung", SaveEinsatzleitung);
  SetActionHandler("hlferfassungloeschen", DeleteHelfer);
  SetActionHandler("saveeinsatzverlauf", Saveeinsatzverlauf);
  SetActionHandler("saveemdlg", saveemdlg);
  SetActionHandler("savebesatzung", savebesatzung);
  SetActionHandler("saveressource", SaveRessource);
  SetActionHandler("saveereignis", saveereignis);
}

}  // namespace vek
