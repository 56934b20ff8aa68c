// Uploads: every multipart/form-data request of the browser runs through
// FormDataHandler, which reads the parts, stores each file and runs the
// follow-up of the upload's kind. A kind is one entry in the table of
// kinds (RegisterUploadKind, before the service starts): its allowed
// extensions, where its files go and what happens after each stored file.
//
// Kinds with a folder (attachments, wiki files) write each file under its
// stored name into that folder, replacing a file of the same name. Kinds
// without one put each file into the private upload folder under a unique
// name (operations/uploadtemp.h) and remove it after the follow-up; the
// user's name lives on only in StoredFile::name.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actiondispatch.h"
#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// A body up to this size is read; above it the handler answers
// "Maximale Uploadgröße von 25 MB überschritten!".
inline constexpr std::size_t kMaxUploadBytes = 25 * 1000 * 1000;

// The request as the kind's functions see it.
struct UploadRequest {
  http::HttpRequest& request;
  http::HttpResponse& response;
  WebSession* session;
  std::string kind;  // lower case
};

// A target folder: the path written to and the same folder as the
// installation names it (a Windows path stays one), for rows and the log.
struct UploadFolder {
  std::filesystem::path path;
  std::string written;
  char separator = '/';  // joins written and a file name
};

// One stored file.
struct StoredFile {
  std::string name;             // stored name (CleanUploadFileName of the user's)
  std::filesystem::path path;   // the file on disk
  std::string written;          // full path as the installation names it
};

struct UploadKind {
  std::string name;                     // lower case, as FormDataHandler compares it
  std::vector<std::string> extensions;  // lower case, with the dot
  // Runs first; false when the kind refuses the request (it has answered).
  std::function<bool(UploadRequest&)> admit;
  // The target folder; nothing answers status 403 (the folder lies outside
  // its base). Raising logs the failure. Without it: the private folder.
  std::function<std::optional<UploadFolder>(UploadRequest&)> folder;
  // After each stored file. Raising logs the failure and ends the handling.
  std::function<void(UploadRequest&, const StoredFile&)> followUp;
  // A failure answers the error page (status 400) with the log line's text.
  bool failurePage = false;
  // Otherwise a failed store (the database, the disk, a file the follow-up
  // could not store) answers this text with status 500: an empty answer
  // means stored. Other failures leave the answer as it was.
  std::string failureText = "Fehler: Die Datei wurde nicht gespeichert.";
};

// Adds or replaces the kind of that name (before the service starts).
void RegisterUploadKind(UploadKind kind);
const UploadKind* FindUploadKind(std::string_view lowerName);

// The upload of the named kind (compared in lower case). Failures are logged
// "Fehler FormDataHandler: " + message and answered by the kind's failure
// page or text; files stored before stay, the file whose store failed does
// not (a new file is removed when its follow-up fails).
void FormDataHandler(http::HttpRequest& request, http::HttpResponse& response, WebSession* session,
                     std::string_view kind);

// The action handler that runs FormDataHandler with the kind.
ActionHandler UploadAction(std::string kind);

// The eleven extensions of attachments and wiki files.
const std::vector<std::string>& DocumentUploadExtensions();

}  // namespace vek
