#include <exception>
#include <cstdint>
#include <optional>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "operations/einsatzfoto.h"
#include "platform/jpegimage.h"

namespace vek {

namespace {

void Refuse(http::HttpResponse& response, int status, std::string_view text) {
  response.SetStatus(status);
  response.SetContentType("text/plain");
  response.SetText(std::string(text));
}

}  // namespace

void EinsatzFoto(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const PageRequest page = sitedispatch::MakePageRequest(request);
  const std::optional<std::int64_t> number = ParseWholeNumber(GetParam("einsatznummer", request));
  const std::optional<std::int64_t> id = ParseWholeNumber(GetParam("id", request));
  if (!number || !id) return Refuse(response, 404, "Foto nicht gefunden.");
  if (!CheckParams(page, session)) return Refuse(response, 403, "Keine Berechtigung!");
  std::string picture;
  try {
    auto con = NewConnection(page.pool);
    auto q = OpenQuery(*con, "SELECT JPG FROM EINSATZ_FOTOS WHERE ID = :param1 AND EINSATZNUMMER = :param2",
                       {DbValue(*id), DbValue(*number)});
    if (q->Eof() || FieldIsNull(*q, "JPG")) return Refuse(response, 404, "Foto nicht gefunden.");
    picture = q->Field("JPG").AsString();
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei EinsatzFoto: ") + e.what());
    return Refuse(response, 500, "Das Foto kann nicht gelesen werden.");
  }
  if (GetParam("vorschau", request) == "1") {
    try {
      picture = ScaleJPEG(picture, kFotoPreviewSide);
    } catch (const jpeg::JpegError& e) {
      addlogsync(std::string("Fehler bei EinsatzFoto: ") + e.what());
      return Refuse(response, 500, "Das Foto kann nicht gelesen werden.");
    }
  }
  response.SetContentType("image/jpeg");
  response.SetHeader("Cache-Control", "private, max-age=86400");
  response.SetBytes(std::move(picture));
}

}  // namespace vek
