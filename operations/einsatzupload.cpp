#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/loginactions.h"
#include "core/sitedispatch.h"
#include "core/telegramsender.h"
#include "core/webcontext.h"
#include "operations/ief.h"
#include "operations/uploadkinds.h"
#include "operations/xmleinsatzdaten.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Datei " + file.string() + " kann nicht gelesen werden");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The upload is reached by its path, so actions.dat is never asked: it takes
// the right to create operations of the session's role.
bool MayCreateOperations(UploadRequest& up) {
  if (ActionPermitted(CurrentWebContext().ProgramFolder(), up.session, "createeinsatz")) return true;
  up.response.SetText(std::string(kActionRefusal));
  return false;
}

void OperationFileStored(UploadRequest& up, const StoredFile& file) {
  ImportEinsatzFile(file.path, file.name);
  Showsiteintern("einsatzliste", "", up.request, up.response, up.session);
}

}  // namespace

std::string ImportEinsatzFile(const fs::path& file, std::string_view uploadedName) {
  const std::string bytes = ReadBytes(file);
  if (text::FindNoCase(uploadedName, ".json") != std::string::npos) {
    addlogsync(" IEF gefunden!");
    std::vector<std::string> telegrams;
    std::string number;
    {
      auto con = NewConnection();
      number = IEFImport(*con, bytes, telegrams);
    }
    addlogsync(" IEF vollständig gelesen!");
    for (const std::string& telegram : telegrams) SendTelegram(telegram);
    return number;
  }
  return XmlToEinsatz(bytes);
}

UploadKind EinsatzFileUpload() {
  UploadKind kind;
  kind.name = "einsatzupload";
  kind.extensions = {".xml", ".json"};
  kind.admit = MayCreateOperations;
  kind.followUp = OperationFileStored;
  kind.failurePage = true;
  return kind;
}

}  // namespace vek
