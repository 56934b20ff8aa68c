/*
 * Connects the names of operation actions with the functions that carry them out, and prepares
 * what uploads and exports need. Handlers go into the action dispatch by name, SetStatus goes into
 * a hook of its own, and the upload kinds are registered ahead of the actions that name them. The
 * temporary folders come last, and failing to make one does not undo the registrations before it.
 */
#include "operations/registration.h"

#include <exception>

#include "core/actiondispatch.h"
#include "core/logfile.h"
#include "operations/abschnitte.h"
#include "operations/einsatzkraefte.h"
#include "operations/einsatzmittel.h"
#include "operations/einsatzverlauf.h"
#include "operations/exportfile.h"
#include "operations/ereignisse.h"
#include "operations/ivena.h"
#include "operations/manv.h"
#include "operations/operationactions.h"
#include "operations/uhs.h"
#include "operations/uploadkinds.h"
#include "operations/uploadtemp.h"

namespace vek {

void RegisterOperationHandlers() {
  // The text is the key an action is found by and need not resemble the function:
  // "hlferfassungloeschen" runs DeleteHelfer. Correcting the spelling of a key therefore changes
  // which request reaches the handler.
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
  // AssignIvenaManv takes the request alone, so the lambda fits it to the handler signature; the
  // response and the session do not reach it.
  SetActionHandler("assignivenamanv",
                   [](http::HttpRequest& request, http::HttpResponse&, WebSession*) { AssignIvenaManv(request); });
  SetActionHandler("manvzuweisung", ManvZuweisung);
  SetActionHandler("savepatientuhs", SavePatientUHS);
  SetActionHandler("patentlassen", PatEntlassen);
  SetActionHandler("patientlassstorno", PatEntlassStorno);
  SetActionHandler("addpatverlauf", AddPatVerlauf);
  SetActionHandler("savebagatelle", SaveBagatelle);
  // This one is called with a call sign, a status and a user instead of a request and a response,
  // so it cannot be set as an action handler.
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
  // Uploads: the kinds, their actions, and the private folder made now.
  RegisterUploadKind(NachrichtAnhangUpload());
  RegisterUploadKind(WikiFileUpload());
  RegisterUploadKind(EinsatzFileUpload());
  RegisterUploadKind(EinsatzFotoUpload());
  SetActionHandler("savenachranhang", UploadAction("saveNachrichtAnhang"));
  SetActionHandler("wikiupload", UploadAction("wikiUpload"));
  SetActionHandler("saveeinsatzfoto", UploadAction("saveEinsatzFoto"));
  // The private folders of uploads and export answers, made now (which
  // also removes those that ended processes left behind).
  for (const auto make : {+[] { UploadTempFolder(); }, +[] { ExportTempFolder(); }}) {
    // The try stands inside the loop so that a failure with the upload folder still lets the
    // export folder be made, and neither keeps the program from starting. The unary plus above
    // turns both lambdas into plain function pointers, which gives the list one element type.
    try {
      make();
    } catch (const std::exception& e) {
      addlogsync(e.what());  // the uploads or exports through it then fail with the reason
    }
  }
}

}  // namespace vek
