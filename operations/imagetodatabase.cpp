#include <exception>
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "core/wholenumber.h"
#include "operations/einsatzfoto.h"
#include "platform/exifgps.h"
#include "platform/jpegimage.h"
#include "platform/mappedfile.h"

namespace vek {

namespace {

// Uploads are bounded far below this; a larger file is not read.
constexpr std::size_t kMaxFotoFile = 64u * 1024 * 1024;

}  // namespace

std::optional<long long> ImageToDatabase(const std::filesystem::path& file, std::string_view fileName,
                                         std::string_view operationNumber, std::string_view user) {
  try {
    const long long number = WholeNumberOrRaise(operationNumber);
    const MappedFile mapped(file, kMaxFotoFile);
    const std::string_view picture = mapped.bytes();

    const exif::GpsResult gps = exif::ReadGpsPosition(picture);
    if (!gps.error.empty()) addlogsync("Fehler bei Auslesen der EXIF-Daten: " + gps.error);

    std::string stored;
    try {
      stored = ScaleJPEG(picture, kFotoMaxSide);
    } catch (const jpeg::JpegError& e) {
      addlogsync(std::string("Bild konnte nicht verarbeitet werden. Das Bild ist kein gültiges JPEG. ") + e.what());
      return std::nullopt;
    }

    // A position whenever one was read with a latitude other than 0; the
    // hemisphere references are applied, so west and south stay apart.
    const bool located = gps.position && gps.position->latitude != 0.0;
    const DbValue koordx = located ? DbValue(gps.position->longitude) : DbValue::Null();
    const DbValue koordy = located ? DbValue(gps.position->latitude) : DbValue::Null();

    long long id = 0;
    {
      auto con = NewConnection();
      auto q = OpenQuery(*con,
                         "INSERT INTO EINSATZ_FOTOS (EINSATZNUMMER, FILENAME, ADD_USER, JPG, KOORDX, KOORDY)"
                         " VALUES (:param1, :param2, :param3, :param4, :param5, :param6) RETURNING ID",
                         {DbValue(number), DbValue(fileName), DbValue(user), DbValue::Blob(stored), koordx, koordy});
      id = FieldAsIntegerDef(*q, "ID", 0);
    }

    SendTelegram(BuildTelegram({"UPDATE", "ENSFILES", operationNumber}));
    SendTelegram(BuildTelegram({"EINSATZ", "FOTO", operationNumber, std::to_string(id)}));
    SendTelegram(BuildTelegram({"EINSATZ", "VERLAUF", operationNumber}));
    return id;
  } catch (const DbError& e) {
    // A photo the database did not take is a failed store, not a refusal.
    addlogsync(std::string("Fehler bei ImageToDatabase: ") + e.what());
    throw;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei ImageToDatabase: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace vek
