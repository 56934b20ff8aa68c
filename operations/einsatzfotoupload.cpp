// "saveeinsatzfoto": photos of an operation. Each JPEG goes through the
// private upload folder into EINSATZ_FOTOS (ImageToDatabase) for the
// operation the request names, as the session's user may see it.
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
    const std::string user = up.session ? up.session->Value("benutzer") : std::string();
    // A database failure raises (the upload answers its failure text); a
    // file that is no photo is logged there and answered as the kind does.
    ImageToDatabase(file.path, file.name, number, user);
  };
  kind.failureText = "Fehler: Das Foto wurde nicht gespeichert.";
  return kind;
}

}  // namespace vek
