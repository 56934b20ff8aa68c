// The upload kinds of the operation module and their follow-ups (the
// table of kinds: operations/formdata.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "operations/formdata.h"
#include "operations/importunits.h"

namespace vek {

// "savenachrichtanhang": attachments of a message of the session's
// situation, below the option LF_NR_PATH (a Windows path mapped through
// [Dateipfade] like file links, a relative one from the program folder;
// default the folder "uploads/nachrichten" beside the program), in
// <base>\<lageID>\<keyvalue>; lageID and keyvalue must be whole numbers and
// the message must belong to the session's situation.
UploadKind NachrichtAnhangUpload();
// "wikiupload": files of the wiki category kat below the wiki folder, then
// the category's file dialog (ShowWikiDialog) answers.
UploadKind WikiFileUpload();
// "einsatzupload": operation files (the request einsatzexport without a
// known format) of a role that may create operations; each file is read by
// ImportEinsatzFile, then the page "einsatzliste" answers. A failure answers
// the error page (status 400).
UploadKind EinsatzFileUpload();

// A new operation from an uploaded file: IEF when the uploaded name holds
// ".json" (letter case ignored; its two log lines, then the telegrams it
// collected, in order), otherwise einsatzdaten XML. Gives the new number;
// raises what the import raises.
// With units, only the units it admits are bound (ImportUnits).
std::string ImportEinsatzFile(const std::filesystem::path& file, std::string_view uploadedName,
                              ImportUnits* units = nullptr);

// "saveeinsatzfoto": JPEG photos of the operation einsatznummer (checked
// for the session's department or section) into EINSATZ_FOTOS, through the
// private upload folder (ImageToDatabase).
UploadKind EinsatzFotoUpload();

// The attachment's row in LF_NACHRICHTEN_ANLAGEN (PFAD as the installation
// names the file) and ANLAGE = 1 on the message, when it belongs to the
// situation. Raises DbError.
void SaveNachrichtAnlage(std::string_view fullPath, std::string_view fileName, std::int64_t lage,
                         std::int64_t nachricht);

}  // namespace vek
