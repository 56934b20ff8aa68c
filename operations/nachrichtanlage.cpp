/*
 * Describes the upload of message attachments to the upload handling, through two callbacks.
 * AttachmentFolder determines the target folder, and AttachmentStored records the stored file in
 * the database through SaveNachrichtAnlage. Both take the situation from the session's lageID and
 * the message from the request's keyvalue.
 */
#include <stdexcept>
#include <string>

#include "core/db_helpers.h"
#include "core/filepaths.h"
#include "core/params.h"
#include "core/serveroptions.h"
#include "operations/uploadkinds.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

// A backslash anywhere or a leading drive letter decides: "D:/docs" counts as Windows, "/srv/docs"
// does not.
bool IsWindowsPath(std::string_view written) {
  return written.find('\\') != std::string_view::npos ||
         (written.size() >= 2 && written[1] == ':' &&
          ((written[0] >= 'A' && written[0] <= 'Z') || (written[0] >= 'a' && written[0] <= 'z')));
}

// The base as the installation gives it, without closing separators.
std::string WrittenBase() {
  // Closing separators are cut because AttachmentFolder adds its own: "D:\docs\" becomes
  // "D:\docs". The size check keeps a bare "/" intact.
  std::string base = GetOption("LF_NR_PATH", "");
  if (base.empty()) base = (paths::ProgramFolder() / "uploads" / "nachrichten").string();
  while (base.size() > 1 && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  return base;
}

// Gives the folder in two forms, the mapped path and the path as the installation writes it.
// Returns nothing when the named folder leaves the situation's; other failures raise.
std::optional<UploadFolder> AttachmentFolder(UploadRequest& up) {
  const std::string lage = up.session ? up.session->Value("lageID") : std::string();
  const std::string key = GetParam("keyvalue", up.request);
  const std::string written = WrittenBase();
  const auto base = MapDocumentTarget(written);
  if (!base) throw std::runtime_error("Anlagenordner \"" + written + "\" kann nicht zugeordnet werden");
  // The folder as the request names it must stay inside the situation's.
  const fs::path situation = base->string() + "/" + paths::ToLinux(lage);
  // Built from the raw texts to test what the request named: a keyvalue "../9" leads out of the
  // situation's folder.
  const fs::path asNamed = situation.string() + "/" + paths::ToLinux(key);
  if (!paths::IsInside(asNamed, situation)) return std::nullopt;
  // From here on the numbers are used, so the final paths contain no request text.
  const std::int64_t lageId = WholeNumberOrRaise(lage);
  const std::int64_t messageId = WholeNumberOrRaise(key);
  auto con = NewConnection();
  // The message must belong to the session's situation, otherwise no folder is given.
  const auto q = OpenQuery(*con, "SELECT COUNT(*) FROM LF_NACHRICHTEN WHERE ID = :param1 AND LAGE = :param2",
                           {DbValue(messageId), DbValue(lageId)});
  if (q->Field(0).AsString() != "1")
    throw std::runtime_error("Die Nachricht " + std::to_string(messageId) + " gehört nicht zur Lage " +
                             std::to_string(lageId));
  // The separator follows the style of the configured base: "D:\docs" with situation 5 and message
  // 12 is written as "D:\docs\5\12".
  const char sep = IsWindowsPath(written) ? '\\' : '/';
  return UploadFolder{*base / std::to_string(lageId) / std::to_string(messageId),
                      written + sep + std::to_string(lageId) + sep + std::to_string(messageId), sep};
}

void AttachmentStored(UploadRequest& up, const StoredFile& file) {
  SaveNachrichtAnlage(file.written, file.name, WholeNumberOrRaise(up.session->Value("lageID")),
                      WholeNumberOrRaise(GetParam("keyvalue", up.request)));
}

}  // namespace

// Adds the attachment row first and marks the message afterwards, so a failing insert leaves
// ANLAGE as it was.
void SaveNachrichtAnlage(std::string_view fullPath, std::string_view fileName, std::int64_t lage,
                         std::int64_t nachricht) {
  auto con = NewConnection();
  ExecuteSQL(*con,
             "INSERT INTO LF_NACHRICHTEN_ANLAGEN (PFAD, FILENAME, LAGE, NACHRICHT) "
             "VALUES (:param1, :param2, :param3, :param4)",
             {DbValue(fullPath), DbValue(fileName), DbValue(static_cast<long long>(lage)),
              DbValue(static_cast<long long>(nachricht))});
  ExecuteSQL(*con, "UPDATE LF_NACHRICHTEN SET ANLAGE = 1 WHERE ID = :param1 AND LAGE = :param2",
             {DbValue(static_cast<long long>(nachricht)), DbValue(static_cast<long long>(lage))});
}

// Only fills in the description; the callbacks run later, when an upload is handled.
UploadKind NachrichtAnhangUpload() {
  UploadKind kind;
  kind.name = "savenachrichtanhang";
  kind.extensions = DocumentUploadExtensions();
  kind.folder = AttachmentFolder;
  kind.followUp = AttachmentStored;
  kind.failureText = "Fehler: Die Anlage wurde nicht gespeichert.";
  return kind;
}

}  // namespace vek
