/*
 * Describes the upload of a file into a wiki category. The request's kat parameter picks the
 * target folder, and the follow-up answers with the wiki dialog.
 */
#include "core/params.h"
#include "core/wikifile.h"
#include "operations/uploadkinds.h"
#include "platform/paths.h"
#include "situation/wikidialog.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

std::optional<UploadFolder> WikiCategoryFolder(UploadRequest& up) {
  const fs::path wiki = WikiFolder();
  const auto folder = WikiPath(wiki, GetParam("kat", up.request));
  // Gives no folder when kat yields no path or the path lies outside the wiki folder.
  if (!folder || !paths::IsInside(*folder, wiki)) return std::nullopt;
  return UploadFolder{*folder, folder->string(), '/'};
}

}  // namespace

UploadKind WikiFileUpload() {
  UploadKind kind;
  kind.name = "wikiupload";
  kind.extensions = DocumentUploadExtensions();
  kind.folder = WikiCategoryFolder;
  kind.followUp = [](UploadRequest& up, const StoredFile&) {
    ShowWikiDialog(up.request, up.response, up.session);
  };
  return kind;
}

}  // namespace vek
