// File links and images of the wiki markup: {{Kategorie:Datei.pdf}} and
// {{Kategorie:Bild.png|r300}} point at the wiki file delivery.
#include <sys/stat.h>

#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include "core/wikifile.h"
#include "platform/germanformat.h"
#include "platform/text.h"
#include "situation/wikimarkup.h"
#include "situation/wikiregex.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

// The extension as Windows names it: from the last "." after the last
// folder or drive separator, lower-cased.
std::string LowerExtension(std::string_view name) {
  const std::size_t sep = name.find_last_of("\\/:");
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return "";
  return text::AsciiLower(name.substr(dot));
}

std::string Attributes(const std::string& options) {
  if (options.find('r') != std::string::npos) {
    if (options == "r") return " style=\"float: right;\" ";
    return " style=\"float: right;\"  width=\"" +
           text::Utf8Copy(options, 2, text::Utf8Length(options)) + "\" ";
  }
  if (!options.empty()) return " width=\"" + options + "\" ";
  return "";
}

// Date of the last change of a file of the wiki folder; 1 January 1900 for a
// missing file and for every path outside the folder.
std::string FileDate(const fs::path& wiki, const std::string& reference) {
  std::string name = reference;
  if (const std::size_t colon = name.find(':'); colon != std::string::npos) name[colon] = '\\';
  std::tm date{};
  date.tm_year = 0;
  date.tm_mon = 0;
  date.tm_mday = 1;
  struct stat info {};
  if (const auto file = WikiPath(wiki, name); file && ::stat(file->c_str(), &info) == 0) {
    const std::time_t t = info.st_mtime;
    localtime_r(&t, &date);
  }
  return german::FormatDate(date);
}

}  // namespace

std::string ConvertFiles(std::string input) {
  try {
    const wiki::WikiRegex regex(R"(\{\{([^|}]+)(?:\|([^}]+))?\}\})", false);
    const auto matches = regex.FindAll(input, kNoLimit);
    if (matches.empty()) return input;
    const fs::path wiki = WikiFolder();
    return wiki::ReplaceEachFirst(regex, std::move(input), matches, [&](const wiki::RegexMatch& m) {
      const std::string& reference = m.group(1);
      const std::string url = "/wikifile/" + reference + "?wikifile=" + reference;
      const std::string ext = LowerExtension(reference);
      if (ext == ".jpg" || ext == ".png" || ext == ".gif")
        return "<a href=\"" + url + "\" class=\"fg-darkRed\"><img src=\"" + url + "\" " +
               Attributes(m.group(2)) + "></a>";
      const std::size_t colon = reference.find(':');
      const std::string shown = colon == std::string::npos ? reference : reference.substr(colon + 1);
      return "<a href=\"" + url + "\" target=\"_blank\"  class=\"fg-darkRed\"><i class=\"mif-file\"></i> " +
             shown + "</a> - <i><small>" + FileDate(wiki, reference) + "</small></i><br>";
    });
  } catch (const std::exception& e) {
    return std::string("Fehler beim Erstellen der Datei-Links in der Wiki-Seite: ") + e.what();
  }
}

}  // namespace vek
