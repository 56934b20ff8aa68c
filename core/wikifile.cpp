#include "core/wikifile.h"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/filemime.h"
#include "core/logfile.h"
#include "core/params.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace vek {

std::filesystem::path WikiFolder() {
  const fs::path program = paths::ProgramFolder();
  const IniFile ini(program / "vekweb.ini");
  const std::string setting = ini.ReadString("Wiki", "dir", "");
  if (setting.empty()) return program / "wiki";
  fs::path dir(paths::ToLinux(setting));
  if (dir.is_relative()) dir = program / dir;
  return dir;
}

void showwikifile(http::HttpRequest& request, http::HttpResponse& response,
                  WebSession* /*session*/) {
  std::string param;
  std::string name;
  try {
    param = GetParam("wikifile", request);
    name = param;
    if (const std::size_t colon = name.find(':'); colon != std::string::npos) name[colon] = '\\';
    const fs::path wiki = WikiFolder();
    const fs::path file = fs::path(wiki.string() + "/" + paths::ToLinux(name));
    std::error_code ec;
    // Inside the folder (canonical, whole components) and not the folder
    // itself; a missing file is refused the same way.
    const bool inside = paths::IsInside(file, wiki) &&
                        fs::weakly_canonical(file, ec) != fs::weakly_canonical(wiki, ec);
    if (!inside || !fs::is_regular_file(file, ec)) {
      response.SetText("");
      response.SetStatus(403);
      return;
    }
    response.SetText("");
    if (!response.SetFile(file, MimeTypeOf(file.filename().string())))
      throw std::runtime_error("Datei kann nicht geöffnet werden");
  } catch (const std::exception& e) {
    addlogsync("Fehler showwikifile (%s)" + name + " - " + param + " " + e.what());
  }
}

}  // namespace vek
