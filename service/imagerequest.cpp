// The image source of the HTML renderer (PDF documents): pictures named by
// their file, and wiki pictures by their wiki address.
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/pagetext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace fs = std::filesystem;

namespace {

// The picture formats the renderer draws, by their first bytes.
bool IsPicture(std::string_view bytes) {
  auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes of the last signature; taken as a plain C string it would
  // be empty and match any input. "BM" is only two letters, so more than 14 bytes are required as
  // well.
  return starts("\x89PNG\r\n\x1a\n"sv) || starts("\xFF\xD8\xFF"sv) || starts("GIF87a"sv) ||
         starts("GIF89a"sv) || (starts("BM"sv) && bytes.size() > 14) ||
         starts("\x00\x00\x01\x00"sv);
}

// Judges the file by its content, not its extension, and raises an exception with the reason,
// which htmlvImageRequest logs.
std::string ReadPicture(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    throw std::runtime_error("Datei " + file.string() + " nicht gefunden");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Datei " + file.string() + " kann nicht gelesen werden");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!IsPicture(bytes))
    throw std::runtime_error("Datei " + file.string() + " ist kein unterstütztes Bild");
  return bytes;
}

// A relative name is resolved against the program folder, not the current directory; an absolute
// one stays as it is.
fs::path BesideProgram(const std::string& name) {
  fs::path p(paths::ToLinux(name));
  if (p.is_relative()) p = paths::ProgramFolder() / p;
  return p;
}

}  // namespace

// Every failure becomes a log line and an empty result, so no exception reaches the renderer.
std::optional<std::string> Tvekwebservice::htmlvImageRequest(std::string_view src) {
  try {
    if (src.find("wikifile") == std::string_view::npos)
      return ReadPicture(BesideProgram(std::string(src)));

    // "/wikifile/Kategorie:datei.png?wikifile=..." -> <wiki folder>/Kategorie/datei.png
    const std::size_t query = src.find('?');
    // Without a "?" the part stays empty, so such an address names no picture.
    std::string part(query == std::string_view::npos ? std::string_view() : src.substr(0, query));
    part = ReplaceFirstText(part, "wikifile/", "");
    // Only the first colon separates category and file: "/Kategorie:datei.png" becomes
    // "/Kategorie\datei.png", and after the next steps "Kategorie/datei.png".
    if (const std::size_t colon = part.find(':'); colon != std::string::npos) part[colon] = '\\';

    const std::string wikiSetting = ini ? ini->ReadString("Wiki", "dir", "") : std::string();
    const fs::path wiki =
        wikiSetting.empty() ? paths::ProgramFolder() / "wiki" : BesideProgram(wikiSetting);
    std::string relative = paths::ToLinux(part);
    relative.erase(0, relative.find_first_not_of('/'));
    fs::path file = fs::path(wiki.string() + "/" + relative);
    // Checked before the disk is touched, and on the joined path, since the name comes from the
    // document.
    if (!paths::IsInside(file, wiki))
      throw std::runtime_error("Bild " + std::string(src) + " liegt außerhalb des Wiki-Ordners");
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
      // An exact name wins over one differing in case; with neither, file stays unchanged and
      // ReadPicture reports it as not found.
      if (auto found = paths::ResolveNoCase(wiki, relative)) file = *found;
    }
    return ReadPicture(file);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Imagerequest. (") + e.what() + ")");
  } catch (...) {
    addlogsync("Fehler bei Imagerequest. (Unbekannter Fehler)");
  }
  return std::nullopt;
}

}  // namespace vek
