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
    ImageToDatabase(file.path, file.name, number, user);
  };
  return kind;
}

}  // namespace vek
