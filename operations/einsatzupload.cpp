/*
 * Takes uploaded operation files and turns them into operations. EinsatzFileUpload describes the
 * upload and names two hooks: MayCreateOperations for the right, and OperationFileStored for a
 * file that has been stored. The second runs ImportEinsatzFile, which chooses the JSON or XML
 * reader, and then shows the operation list. One ImportUnits object goes along: it carries the
 * rule on which units may be bound into the import and brings back the call signs left out.
 */
#include <fstream>
#include <memory>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/loginactions.h"
#include "core/params_checked.h"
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

// Department and section sessions bind only units of their own place; the
// page names the units of the file left out.
void OperationFileStored(UploadRequest& up, const StoredFile& file) {
  ImportUnits units;
  if (SessionIsLimited(up.session)) {
    // The lambda copies this pointer, not the session, so the session must live until the import
    // is done.
    const WebSession* session = up.session;
    units.mayBind = [session](Connection& con, std::string_view rufname) {
      return UnitOfOwnPlace(con, session, rufname);
    };
  }
  ImportEinsatzFile(file.path, file.name, &units);
  std::string message;
  if (!units.skipped.empty()) {
    std::string names;
    for (const std::string& rufname : units.skipped) names += (names.empty() ? "" : ", ") + rufname;
    // The names are escaped on their own because the span around them has to stay markup.
    message = "<span class=\"label\">Nicht gebunden (Einsatzmittel anderer Standorte): " +
              HtmlEscape(names, false) + "</span>";
  }
  Showsiteintern("einsatzliste", message, up.request, up.response, up.session);
}

}  // namespace

// The reader is chosen by uploadedName, not by the path on disk: a name containing ".json" in any
// letter case, such as "LAGE.JSON", is read as IEF, every other name as XML.
std::string ImportEinsatzFile(const fs::path& file, std::string_view uploadedName, ImportUnits* units) {
  const std::string bytes = ReadBytes(file);
  if (text::FindNoCase(uploadedName, ".json") != std::string::npos) {
    addlogsync(" IEF gefunden!");
    std::vector<std::string> telegrams;
    std::string number;
    {
      // The block closes the connection before telegrams go out. They are only collected during
      // the import, so one that raises announces nothing from here.
      auto con = NewConnection();
      number = IEFImport(*con, bytes, telegrams, units);
    }
    addlogsync(" IEF vollständig gelesen!");
    for (const std::string& telegram : telegrams) SendTelegram(telegram);
    return number;
  }
  return XmlToEinsatz(bytes, units);
}

UploadKind EinsatzFileUpload() {
  UploadKind kind;
  kind.name = "einsatzupload";
  // A further ending would reach the XML reader unless ImportEinsatzFile gets a branch for it.
  kind.extensions = {".xml", ".json"};
  kind.admit = MayCreateOperations;
  kind.followUp = OperationFileStored;
  kind.failurePage = true;
  return kind;
}

}  // namespace vek
