// "saveeinsatzfoto": photos of an operation. Each JPEG goes through the
// private upload folder into EINSATZ_FOTOS (ImageToDatabase) for the
// operation the request names, as the session's user may see it.
#include "core/params.h"
#include "core/params_checked.h"
#include "operations/einsatzfoto.h"
#include "operations/uploadkinds.h"

namespace vek {

UploadKind EinsatzFotoUpload() {
  UploadKind kind;
  kind.name = "saveeinsatzfoto";
  kind.extensions = {".jfif", ".pjpeg", ".jpeg", ".pjp", ".jpg"};
  kind.followUp = [](UploadRequest& up, const StoredFile& file) {
    const std::string number = GetCheckedParam("einsatznummer", up.request, up.session);
    // Refused or not stored: the sender hears of it.
    if (number.empty() && !GetParam("einsatznummer", up.request).empty()) return AnswerNoRight(up.response);
    const std::string user = up.session ? up.session->Value("benutzer") : std::string();
    // A failed store in the database raises (the upload answers its failure
    // text with 500); a file that is no photo is logged there and refused.
    if (!ImageToDatabase(file.path, file.name, number, user)) {
      up.response.SetStatus(400);
      up.response.SetContentType("text/plain");
      up.response.SetText("Das Foto \"" + file.name + "\" wurde nicht gespeichert.");
    }
  };
  kind.failureText = "Fehler: Das Foto wurde nicht gespeichert.";
  return kind;
}

}  // namespace vek
