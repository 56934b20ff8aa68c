#include "core/wikifile.h"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/filemime.h"
#include "core/logfile.h"
#include "core/params.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

bool RunsInBrowser(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = text::AsciiLower(name.substr(dot));
  return ext == ".html" || ext == ".htm" || ext == ".svg" || ext == ".xhtml" || ext == ".xml";
}

}  // namespace

std::filesystem::path WikiFolder() {
  const fs::path program = paths::ProgramFolder();
  const IniFile ini(program / "vekweb.ini");
  const std::string setting = ini.ReadString("Wiki", "dir", "");
  if (setting.empty()) return program / "wiki";
  fs::path dir(paths::ToLinux(setting));
  if (dir.is_relative()) dir = program / dir;
  return dir;
}

std::optional<fs::path> WikiPath(const fs::path& wiki, std::string_view relative) {
  const std::string linux = paths::ToLinux(relative);
  const fs::path literal(wiki.string() + "/" + linux);
  if (!paths::IsInside(literal, wiki)) return std::nullopt;
  std::error_code ec;
  if (fs::exists(literal, ec)) return literal;
  if (auto found = paths::ResolveNoCase(wiki, linux)) return *found;
  return literal;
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
    const auto found = WikiPath(wiki, name);
    const fs::path file = found ? *found : fs::path();
    std::error_code ec;
    // Inside the folder (canonical, whole components) and not the folder
    // itself; a missing file is refused the same way.
    const bool inside = found && fs::weakly_canonical(file, ec) != fs::weakly_canonical(wiki, ec);
    if (!inside || !fs::is_regular_file(file, ec)) {
      response.SetText("");
      response.SetStatus(403);
      return;
    }
    response.SetText("");
    const std::string type = MimeTypeOf(file.filename().string());
    if (type.rfind("text/", 0) == 0) response.SetCharset(TextFileCharset(file));
    if (!response.SetFile(file, type))
      throw std::runtime_error("Datei kann nicht geöffnet werden");
    // An uploaded page or drawing must not act as a page of the service:
    // the browser runs it in a sandbox of its own origin and takes the type
    // as sent.
    if (RunsInBrowser(file.filename().string())) {
      response.SetHeader("Content-Security-Policy", "sandbox");
      response.SetHeader("X-Content-Type-Options", "nosniff");
    }
  } catch (const std::exception& e) {
    addlogsync("Fehler showwikifile (%s)" + name + " - " + param + " " + e.what());
  }
}

}  // namespace vek
