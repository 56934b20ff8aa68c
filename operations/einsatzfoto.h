// Photos of an operation: uploaded JPEG files are scaled to at most 2000
// pixels on their longer side and stored in EINSATZ_FOTOS with the GPS
// position of their EXIF data; the central server hears of each new photo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The longer side a stored photo may have.
inline constexpr int kFotoMaxSide = 2000;
// The longer side of a photo's preview on the ELW page.
inline constexpr int kFotoPreviewSide = 320;
// The JPEG quality of a scaled photo.
inline constexpr int kFotoQuality = 85;
// The previews kept at most (FotoPreview): in number, in bytes, and the
// largest one kept (a photo below the preview size is its own preview).
inline constexpr std::size_t kFotoPreviewsKept = 2048;
inline constexpr std::size_t kFotoPreviewBytesKept = 32u * 1024 * 1024;
inline constexpr std::size_t kFotoPreviewLargestKept = 512u * 1024;
// Photos decoded at the same time; further ones wait (ScaleJPEG).
inline constexpr int kFotoDecodes = 2;

// The most decodes seen running at once (for tests and benchmarks); with
// reset it starts again from those running now.
int PeakFotoDecodes(bool reset = false);
// The decodes of photos begun since the start (scaling and checks).
long long FotoDecodesMade();

struct FotoSize {
  int width = 0;
  int height = 0;
};

// The size a picture of width x height is scaled to: the factor limit /
// longer side held in single precision, each side multiplied by it and
// truncated (2010 x 1000 gives 1999 x 995). Nothing when the longer side is
// below the limit (the picture stays as it is).
std::optional<FotoSize> ScaledFotoSize(int width, int height, int limit);

// The picture for storing: below the limit the given bytes unchanged,
// otherwise decoded, scaled to ScaledFotoSize and encoded anew with quality
// 85 (RGB, no EXIF data). Raises jpeg::JpegError when it is no JPEG that
// can be read, also for pictures above jpeg::kMaxPixels.
std::string ScaleJPEG(std::string_view picture, int limit = kFotoMaxSide);

// A photo that comes whole from elsewhere, checked before it is stored: a
// JPEG of at most jpeg::kMaxPixels (its header, as ScaleJPEG reads it)
// whose picture decodes, at the smallest scale and in a decode slot.
// Raises jpeg::JpegError.
void CheckFotoJPEG(std::string_view picture);

// The preview of a stored photo (ScaleJPEG to kFotoPreviewSide of the bytes
// picture() reads), made once and kept under the photo's key: a photo never
// changes under its ID, and its UNIQUE_ID and length in the key keep apart
// the photos of another database under the same ID. The kept previews are
// bounded in number and bytes (the least recently served go first); a
// request for a preview being made waits for it. Raises what picture() or
// ScaleJPEG raise; nothing is kept then.
std::shared_ptr<const std::string> FotoPreview(const std::string& key, const std::function<std::string()>& picture);

// Stores the uploaded file as a photo of the operation under fileName (the
// name the user's file had; on disk the upload has a name of its own): the
// position from its EXIF data (when a latitude other than 0 was read), the
// picture through ScaleJPEG, the row with the user, then the telegrams
// "UPDATE|ENSFILES|<n>", "EINSATZ|FOTO|<n>|<ID>" and "EINSATZ|VERLAUF|<n>".
// Failures are logged ("Fehler bei Auslesen der EXIF-Daten: ", "Bild konnte
// nicht verarbeitet werden. Das Bild ist kein gültiges JPEG. ", "Fehler bei
// ImageToDatabase: "); the ID of the new row, nothing without one. A
// failure of the database is logged the same way and then raised (DbError):
// the photo was not stored.
std::optional<long long> ImageToDatabase(const std::filesystem::path& file, std::string_view fileName,
                                         std::string_view operationNumber, std::string_view user);

// The request einsatzfoto.jpg?einsatznummer=<n>&id=<ID>: the stored photo
// of that operation as image/jpeg; with vorschau=1 its kept preview
// (FotoPreview; the stored bytes when the photo is not larger). 403 for an operation the session may not see (CheckParams),
// 404 for a photo that is not one of the operation's. A photo never changes
// under its ID, so the answer may be kept by the browser for a day
// ("private": it is only ever given to a session).
void EinsatzFoto(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
