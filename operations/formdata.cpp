#include "operations/formdata.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "core/db_value.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/rights.h"
#include "operations/uploadfields.h"
#include "operations/uploadtemp.h"
#include "platform/multipart.h"
#include "platform/text.h"
#include "platform/textfile.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

// A body this short holds no part worth reading.
constexpr std::size_t kShortBody = 65;

// A file that could not be stored: written to disk, or its follow-up (the
// row, the picture) failed.
class StoreFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs one store; every failure in it becomes a StoreFailure.
template <class F>
void Storing(F&& store) {
  try {
    store();
  } catch (const StoreFailure&) {
    throw;
  } catch (const std::exception& e) {
    throw StoreFailure(e.what());
  }
}

std::map<std::string, UploadKind, std::less<>>& Kinds() {
  static std::map<std::string, UploadKind, std::less<>> kinds;
  return kinds;
}

// Writes one part into the kind's folder under its stored name (through a
// new file beside it and a rename, so a link planted under that name is
// replaced, never followed) and runs the follow-up.
void StoreInFolder(UploadRequest& up, const UploadKind& kind, const UploadFolder& folder,
                   const std::string& name, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(folder.path, ec);
  if (ec) throw std::runtime_error("Ordner " + folder.written + " kann nicht angelegt werden (" + ec.message() + ")");
  const StoredFile file{name, folder.path / name, folder.written + folder.separator + name};
  const bool existed = fs::exists(fs::symlink_status(file.path, ec));
  if (const int error = textfile::ReplaceAtomic(file.path, bytes))
    throw std::runtime_error("Datei " + file.written + " kann nicht geschrieben werden (" +
                             std::generic_category().message(error) + ")");
  addlogsync(" Datei gespeichert (" + up.kind + "): " + file.written);
  if (!kind.followUp) return;
  try {
    kind.followUp(up, file);
  } catch (...) {
    // A new file whose row could not be written is not left behind.
    if (!existed) fs::remove(file.path, ec);
    throw;
  }
}

// Writes one part into the private folder and runs the follow-up; the file
// goes when the follow-up is done.
void StoreTemporary(UploadRequest& up, const UploadKind& kind, const std::string& name,
                    std::string_view bytes) {
  const TempUpload temp(bytes);
  const StoredFile file{name, temp.path(), temp.path().string()};
  addlogsync(" Datei gespeichert (" + up.kind + "): " + file.written);
  if (kind.followUp) kind.followUp(up, file);
}

void HandleParts(UploadRequest& up, const UploadKind& kind, const std::optional<UploadFolder>& folder) {
  const std::string& body = up.request.body();
  multipart::Reader reader(body, up.request.multipartBoundary());
  while (auto part = reader.Next()) {
    AddFormField(up.request, *part);
    if (!part->fileName) continue;
    const std::string name = CleanUploadFileName(*part->fileName);
    CheckStoredName(name);
    const std::string extension = UploadExtension(name);
    if (std::find(kind.extensions.begin(), kind.extensions.end(), extension) == kind.extensions.end()) {
      up.response.SetText("Ungültiger Dateiupload: " + up.kind + " - " + extension);
      return;  // the parts after it are not read
    }
    Storing([&] {
      if (folder)
        StoreInFolder(up, kind, *folder, name, part->body);
      else
        StoreTemporary(up, kind, name, part->body);
    });
  }
}

}  // namespace

void RegisterUploadKind(UploadKind kind) {
  std::string name = text::AsciiLower(kind.name);
  kind.name = name;
  Kinds()[name] = std::move(kind);
}

const UploadKind* FindUploadKind(std::string_view lowerName) {
  const auto it = Kinds().find(lowerName);
  return it == Kinds().end() ? nullptr : &it->second;
}

const std::vector<std::string>& DocumentUploadExtensions() {
  static const std::vector<std::string> kList = {".ppt", ".pptx", ".txt",  ".pdf", ".docx", ".xls",
                                                 ".xlsx", ".png", ".jpg", ".jpeg", ".csv"};
  return kList;
}

void FormDataHandler(http::HttpRequest& request, http::HttpResponse& response, WebSession* session,
                     std::string_view kindName) {
  UploadRequest up{request, response, session, text::AsciiLower(kindName)};
  const UploadKind* kind = FindUploadKind(up.kind);
  try {
    if (kind && kind->admit && !kind->admit(up)) return;
    if (text::FindNoCase(request.contentType(), "multipart/form-data") == std::string::npos) {
      response.SetText("Keine Datei hochgeladen");
      return;
    }
    addlogsync(" " + std::string(kindName) + ": Datei empfangen.");
    if (!kind) throw std::runtime_error("Unbekannte Art des Uploads \"" + up.kind + "\"");
    multipart::CheckBoundary(request.multipartBoundary());
    std::optional<UploadFolder> folder;
    if (kind->folder) {
      folder = kind->folder(up);
      if (!folder) {
        response.SetText("");
        response.SetStatus(403);
        return;
      }
    }
    if (request.body().size() > kMaxUploadBytes) {
      response.SetText("Maximale Uploadgröße von " + std::to_string(kMaxUploadBytes / 1000000) +
                       " MB überschritten!");
      return;
    }
    if (request.body().size() <= kShortBody) {
      response.SetText("");
      return;
    }
    HandleParts(up, *kind, folder);
  } catch (const multipart::Error& e) {
    // A body that is no readable upload: the sender hears of it.
    const std::string line = std::string("Fehler FormDataHandler: ") + e.what();
    addlogsync(line);
    if (kind && kind->failurePage) return SendErrorPage(HtmlEscape(line, false), response);
    response.SetStatus(400);
    response.SetContentType("text/plain");
    response.SetText("Fehlerhafter Dateiupload: " + std::string(e.what()));
  } catch (const std::exception& e) {
    const std::string line = std::string("Fehler FormDataHandler: ") + e.what();
    addlogsync(line);
    if (kind && kind->failurePage) {
      SendErrorPage(HtmlEscape(line, false), response);
    } else if (dynamic_cast<const StoreFailure*>(&e) || dynamic_cast<const DbError*>(&e)) {
      // A file that was not stored is never answered as stored.
      response.SetStatus(500);
      response.SetText(kind ? kind->failureText : UploadKind{}.failureText);
    }
  }
}

ActionHandler UploadAction(std::string kind) {
  return [kind = std::move(kind)](http::HttpRequest& request, http::HttpResponse& response,
                                  WebSession* session) { FormDataHandler(request, response, session, kind); };
}

}  // namespace vek
