/*
 * Answers a request for one stored photo of an operation, with either the picture itself or its
 * kept preview. Both numbers are parsed first, then the session's right is checked, and only then
 * is a connection opened. The try block ends with either picture or kept filled; the image headers
 * are set after it, so refusals and failures leave as plain text through Refuse.
 */
#include <exception>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "operations/einsatzfoto.h"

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
  const bool preview = GetParam("vorschau", request) == "1";
  std::string picture;
  std::shared_ptr<const std::string> kept;
  try {
    auto con = NewConnection(page.pool);
    // A preview is made once from the stored photo; then only the photo's
    // row is looked up.
    const auto read = [&](std::string_view column) {
      // Both numbers must match the same row, so the ID of another operation's photo finds
      // nothing. They are bound, but column becomes part of the statement and must stay a fixed
      // text from this function.
      auto q = OpenQuery(*con,
                         "SELECT " + std::string(column) + " FROM EINSATZ_FOTOS WHERE ID = :param1 AND"
                         " EINSATZNUMMER = :param2 AND JPG IS NOT NULL",
                         {DbValue(*id), DbValue(*number)});
      return q->Eof() ? std::optional<std::string>() : std::optional<std::string>(q->Field(0).AsString());
    };
    if (!preview) {
      std::optional<std::string> stored = read("JPG");
      if (!stored) return Refuse(response, 404, "Foto nicht gefunden.");
      picture = std::move(*stored);
    } else {
      // For ID 7, UNIQUE_ID abc and 51200 bytes the key is "7|abc|51200".
      const std::optional<std::string> key = read("CONCAT_WS('|', ID, UNIQUE_ID, LENGTH(JPG))");
      if (!key) return Refuse(response, 404, "Foto nicht gefunden.");
      kept = FotoPreview(*key, [&] {
        std::optional<std::string> stored = read("JPG");
        // The row existed when the key was read but may be gone by now. The exception ends in the
        // catch below, so this case answers 500 and not 404.
        if (!stored) throw std::runtime_error("Foto nicht gefunden");
        return std::move(*stored);
      });
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei EinsatzFoto: ") + e.what());
    return Refuse(response, 500, "Das Foto kann nicht gelesen werden.");
  }
  response.SetContentType("image/jpeg");
  response.SetHeader("Cache-Control", "private, max-age=86400");
  // Only the preview branch sets kept; a null pointer means that picture holds the bytes.
  if (kept)
    response.SetSharedBytes(std::move(kept));
  else
    response.SetBytes(std::move(picture));
}

}  // namespace vek
