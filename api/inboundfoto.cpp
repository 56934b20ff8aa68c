/*
 * Decodes a photo record's Base64 in memory and runs the JPEG check on the bytes, turning either
 * failure into a logged reason.
 */
#include "api/inboundfoto.h"

#include <optional>
#include <string>

#include "api/inboundrecords.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "operations/einsatzfoto.h"
#include "platform/base64.h"
#include "platform/jpegimage.h"
#include "platform/text.h"

namespace vek {

bool InboundFotoUsable(const JsonRecord& record) {
  const auto it = record.find("JPG");
  // No picture is no error: WriteRecords then stores NULL for a null member and leaves out an
  // absent one.
  if (it == record.end() || record.IsNull("JPG")) return true;
  std::string reason;
  // The database reads the text as FROM_BASE64 does: line breaks and
  // blanks skipped.
  if (const std::optional<std::string> picture = base64::DecodeLenient(it->second)) {
    try {
      CheckFotoJPEG(*picture);
      return true;
    } catch (const jpeg::JpegError& e) {
      // Only a JpegError rejects just this record; another exception passes through to the caller.
      reason = e.what();
    }
  } else {
    reason = "Der Text ist kein Base64";
  }
  addlogsync("[ERROR] Bild konnte nicht verarbeitet werden. Das Bild ist kein gültiges JPEG. " + reason +
             " (UNIQUE_ID " + LogExcerpt(MemberText(record, "UNIQUE_ID")) + ")");
  return false;
}

}  // namespace vek
