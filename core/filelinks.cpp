/*
 * Turns file and run-card tags of a page into link rows, and turns the token of such a link back
 * into a document. Expansion edits a copy of the page in three passes (refused tags, keyed tags,
 * run-card tags) and then strips keyed text that is left. Building a file link looks its path up
 * in files.dat and appends it when new, so rendering a page can write to disk. A request goes the
 * other way: MAC, line number, path, then extension and existence. RefuseFileTagsFor must run
 * before the expansion, because its marks are read by the first pass.
 */
#include "core/filelinks.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "core/filemime.h"
#include "core/filepaths.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pageservices.h"
#include "core/pagetext.h"
#include "core/params.h"
#include "core/textcrypt.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

// Counted per call of ExpandTags, so each of the three passes has its own limit. It also ends the
// loop should inserted rows hold the tag start again, as the search begins at the front every
// time.
constexpr int kMaxTags = 1001;
constexpr std::string_view kNoFiles = "<tr><td>Keine Dateien vorhanden.</td></tr>";
constexpr std::string_view kTagEnd = "\"}";
constexpr std::string_view kRunCardStart = "{laufkarte\"";
// A refused file tag: the key followed by "!" instead of the quote.
constexpr std::string_view kRefusedMark = "!";

// One lock for every read and write of files.dat.
std::mutex& IndexLock() {
  // Not recursive: FileToken and FileOfToken take it once each, and ReadIndex relies on its caller
  // holding it.
  static std::mutex lock;
  return lock;
}

// With the key "AB" a tag starts with {fileab". Lower case here is what lets RefuseFileTagsFor
// look for the start with an exact search.
std::string KeyedStart(std::string_view key) {
  return "{file" + text::AsciiLower(key) + "\"";
}

// With the key "AB" this gives {fileab!". The "!" before the quote keeps KeyedStart from matching
// a refused tag, while RemoveKeyedLeftovers still finds it, since it searches without the quote.
std::string RefusedStart(std::string_view key) {
  return "{file" + text::AsciiLower(key) + std::string(kRefusedMark) + "\"";
}

std::string NotFound(std::string_view path) {
  return "Ordner/Datei \"" + HtmlEscape(path, false) + "\" nicht gefunden.";
}

// Percent-encoding of one address part: every byte but the unreserved ones.
std::string UrlPart(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  // The bytes must be unsigned: a negative char would give a negative index into hex. Byte 0xC3
  // has the halves 12 and 3 and becomes %C3.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Calls FileToken, so it may append to files.dat and may throw. The document name in the address
// does not choose the file: showfile reads only the token.
std::string Href(std::string_view path, std::string_view key) {
  return "openfile/" + UrlPart(DocumentName(path)) + "?showfile=" + UrlPart(FileToken(path, key));
}

std::string FileRow(std::string_view path, std::string_view key, std::string_view shownName) {
  return "<tr><td><a href=\"" + Href(path, key) + "\" class=\"button inverse\" target=\"blank\">" +
         std::string(shownName) + "</a></td></tr>";
}

// A path that cannot be one line of the index names no file.
bool FitsIndex(std::string_view path) {
  // The length 3 is given explicitly because the set ends in a NUL byte, which a plain literal
  // would lose. A line feed inside a path would become an extra line and shift the index of every
  // path added later.
  return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The row of one tag's path: nothing, a web address, a file or a folder.
std::string TagRows(const std::string& path, std::string_view key) {
  if (path.empty()) return std::string(kNoFiles);
  if (path.find("://") != std::string::npos) return UrlLinkRow(path);
  if (!FitsIndex(path)) return NotFound(path);
  // The last dot or separator decides. "docs\plan.pdf" ends on a dot and is a file, "docs\v1.2\"
  // ends on a separator and is a folder, and "docs\v1.2" counts as a file. A text with neither
  // character is not found.
  const std::size_t last = path.find_last_of(".\\/");
  if (last == std::string::npos) return NotFound(path);
  if (path[last] == '.') return FileLinkRow(path, key);
  return DirectoryRows(path, key);
}

// The text between a tag start at pos and the next "\"}"; nothing when the
// tag is not closed.
std::optional<std::string> TagPath(const std::string& text, std::size_t pos, std::size_t startLen) {
  const std::size_t from = pos + startLen;
  const std::size_t end = text.find(kTagEnd, from);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(from, end - from);
}

// Expands every tag beginning with start (case ignored) by rows(path).
template <typename Rows>
void ExpandTags(std::string& text, const std::string& start, Rows rows) {
  for (int n = 0; n < kMaxTags; ++n) {
    const std::size_t pos = text::FindNoCase(text, start);
    if (pos == std::string::npos) return;
    const auto path = TagPath(text, pos, start.size());
    // With no closing mark after this start there is none after a later start either, so the whole
    // pass can end.
    if (!path) return;
    // Copied from the text in its own spelling, since the start was found without regard to case.
    // If rows throws, text is still unchanged and holds the whole tag.
    const std::string tag = text.substr(pos, start.size()) + *path + std::string(kTagEnd);
    text = ReplaceAllText(tag, rows(*path), text);
  }
}

// Whatever still carries the key goes: whole tags when closed, else the
// tag start up to the quote.
void RemoveKeyedLeftovers(std::string& text, std::string_view key) {
  const std::string keyed = "{file" + text::AsciiLower(key);
  std::size_t pos = 0;
  while ((pos = text::FindNoCase(text, keyed, pos)) != std::string::npos) {
    std::size_t end = text.find(kTagEnd, pos + keyed.size());
    if (end != std::string::npos) {
      // pos stays where it is: the text behind the erased tag has moved up to it and may begin
      // with another keyed tag.
      text.erase(pos, end + kTagEnd.size() - pos);
    } else {
      // For the key "ab" an unclosed {fileab"x becomes {file"x. Stepping over the five kept
      // characters moves the search on.
      text.erase(pos + 5, keyed.size() - 5);  // keep "{file", drop the key
      pos += 5;
    }
  }
}

// Lines of files.dat (CR LF or LF); a missing or unreadable file has none.
std::vector<std::string> ReadIndex(bool& readable) {
  std::ifstream in(FilesIndexPath(), std::ios::binary);
  readable = static_cast<bool>(in);
  std::vector<std::string> lines;
  if (!in) return lines;
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  // Blank lines are kept, because a line's position is its index. A line break at the very end
  // adds no line: "a", CR LF, "b" gives two lines with or without a final CR LF.
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::size_t stop = end;
    if (stop > start && all[stop - 1] == '\r') --stop;
    lines.push_back(all.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

// The MAC key: HMAC-SHA256 of a fixed label under the file key.
std::string MacOver(std::string_view data, std::string_view key) {
  // The label gives the MAC a key of its own, apart from the one EncryptText uses. Changing the
  // label makes every token already handed out fail its check.
  static constexpr std::string_view kLabel = "vekweb file link tokens";
  unsigned char macKey[EVP_MAX_MD_SIZE];
  unsigned int macKeyLen = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(kLabel.data()), kLabel.size(), macKey, &macKeyLen);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLen = 0;
  HMAC(EVP_sha256(), macKey, static_cast<int>(macKeyLen),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &macLen);
  // The derived key is wiped from the stack once the MAC is made; a plain memset could be
  // optimized away here.
  OPENSSL_cleanse(macKey, sizeof macKey);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < macLen; ++i) {
    out += hex[mac[i] >> 4];
    out += hex[mac[i] & 15];
  }
  return out;
}

// Single dots pass, so "v1.2" is harmless, while "..", "a..b", "c:" and "a/b" are not.
bool IsPathBreaking(std::string_view value) {
  return value.find_first_of("\\/:") != std::string_view::npos ||
         value.find("..") != std::string_view::npos;
}

}  // namespace

fs::path FilesIndexPath() { return paths::ProgramFolder() / "files.dat"; }

// Works on the document name alone, so a dot in a folder name does not count, and only the last
// extension matters: "a.pdf.exe" is refused, "PLAN.PDF" passes. FileToken does not ask this, so a
// link can exist for a file that showfile then answers with 403.
bool IsDeliverableDocument(std::string_view path) {
  static constexpr std::string_view kAllowed[] = {".pdf", ".ppt", ".pptx", ".docx",
                                                  ".xls", ".xlsx", ".png", ".jpg",
                                                  ".jpeg", ".csv", ".txt"};
  const std::string name = DocumentName(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = text::AsciiLower(std::string_view(name).substr(dot));
  return std::find(std::begin(kAllowed), std::end(kAllowed), ext) != std::end(kAllowed);
}

std::string FileLinkRow(std::string_view path, std::string_view key) {
  return FileRow(path, key, DocumentName(path));
}

std::string UrlLinkRow(std::string_view address) {
  const std::size_t sep = address.rfind('\\');
  const std::string shown(sep == std::string_view::npos ? address : address.substr(sep + 1));
  return "<tr><td><a href=\"" + shown + "\" class=\"button inverse\" target=\"blank\">" + shown +
         "</a></td></tr>";
}

std::string LaufkarteLink(std::string_view path, std::string_view key) {
  return "<a href=\"" + Href(path, key) +
         "\" class=\"button inverse\" target=\"blank\">Laufkarte</a>";
}

std::string DirectoryRows(std::string_view folder, std::string_view key) {
  std::string dir(folder);
  // The names are appended directly, so the folder must end in a separator. "a/b" gets "/", while
  // "a\b" and a bare "docs" get a backslash.
  if (dir.empty() || (dir.back() != '\\' && dir.back() != '/'))
    dir += dir.find('\\') == std::string::npos && dir.find('/') != std::string::npos ? '/' : '\\';
  std::vector<std::string> names;
  std::string rows;
  try {
    ListFiles(dir, names);
    // ListFiles adds nothing for a folder that cannot be mapped, does not exist or holds no plain
    // file, so this one test covers all three.
    if (names.empty()) return "Verzeichnis \"" + HtmlEscape(dir, false) + "\" nicht gefunden.";
    for (const std::string& name : names) {
      // Names from the disk may hold characters of HTML.
      if (!FitsIndex(name)) continue;
      rows += FileRow(dir + name, key, HtmlEscape(name, false)) + "\r";
    }
  } catch (const std::exception&) {
    // The rows made so far.
  }
  return rows;
}

void ListFiles(std::string_view folder, std::vector<std::string>& list) {
  const auto dir = MapDocumentPath(folder);
  if (!dir) return;
  std::error_code ec;
  if (!fs::is_directory(*dir, ec)) return;
  std::vector<std::string> names;
  // The error_code forms end the listing on a disk error instead of throwing; names read until
  // then are kept.
  for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;  // hidden
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc)) continue;
    names.push_back(name);
  }
  // Names equal but for case are ordered by their bytes, so "A.txt" comes before "a.txt" whatever
  // order the disk returns. Sorting a local list leaves entries the caller already had in place.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = text::AsciiLower(a), lb = text::AsciiLower(b);
    return la != lb ? la < lb : a < b;
  });
  list.insert(list.end(), names.begin(), names.end());
}

std::string FileToken(std::string_view path, std::string_view key) {
  std::size_t index = 0;
  {
    // Held from the lookup to the end of the append. Otherwise two requests could both see the
    // same line count and hand out one index for two paths.
    std::lock_guard<std::mutex> guard(IndexLock());
    bool readable = false;
    const std::vector<std::string> lines = ReadIndex(readable);
    auto found = std::find(lines.begin(), lines.end(), path);
    // For a new path this is already the right index: with three lines found equals end, the index
    // is 3, and the path is appended as the fourth line. When files.dat is missing, the first path
    // gets index 0 and the append creates the file.
    index = static_cast<std::size_t>(found - lines.begin());
    if (found == lines.end()) {
      // Appending keeps every earlier line and its index.
      std::string add;
      std::error_code ec;
      const auto size = fs::file_size(FilesIndexPath(), ec);
      // ReadIndex counts an unfinished last line as a line. Without the line break put in front,
      // the new path would be glued to it and the index would point past the end.
      if (!ec && size > 0) {
        std::ifstream in(FilesIndexPath(), std::ios::binary);
        in.seekg(-1, std::ios::end);
        char last = 0;
        if (in.get(last) && last != '\n') add = "\r\n";
      }
      add += std::string(path) + "\r\n";
      std::ofstream out(FilesIndexPath(), std::ios::binary | std::ios::app);
      out << add;
      out.flush();
      if (!out) throw std::runtime_error("files.dat kann nicht geschrieben werden");
    }
  }
  const std::string inner = EncryptText(std::to_string(index), key);
  // The MAC covers the decoded bytes, and FileOfToken decodes the same way before comparing.
  // Neither Base64 nor hex contains a dot, so the last dot splits the two parts cleanly.
  const std::string mac = MacOver(textcrypt::Base64Decode(inner), key);
  return textcrypt::Base64Encode(inner + "." + mac);
}

std::string FileOfToken(std::string_view token, std::string_view key) {
  // showfile passes an empty key when there are no page services, and every token is then refused
  // here.
  if (key.empty()) throw std::runtime_error("kein Schlüssel für Dateiverweise");
  const std::string decoded = textcrypt::Base64Decode(token);
  if (decoded.empty()) throw std::runtime_error("Token \"" + std::string(token) + "\" ist ungültig");
  const std::size_t dot = decoded.rfind('.');
  if (dot == std::string::npos) throw std::runtime_error("Token ohne Prüfsumme");
  const std::string inner = decoded.substr(0, dot);
  const std::string mac = decoded.substr(dot + 1);
  const std::string expected = MacOver(textcrypt::Base64Decode(inner), key);
  // The sizes are compared first because CRYPTO_memcmp reads that many bytes from both sides; its
  // running time does not depend on where they differ. Decryption comes only after this check.
  if (mac.size() != expected.size() || CRYPTO_memcmp(mac.data(), expected.data(), mac.size()) != 0)
    throw std::runtime_error("Prüfsumme des Tokens stimmt nicht");
  const std::string number = DecryptText(inner, key);
  // At most nine digits, so the largest value, 999999999, fits the 32-bit unsigned long of Windows
  // and stoul cannot overflow.
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    throw std::runtime_error("'" + number + "' ist kein gültiger Integerwert");
  const std::size_t index = std::stoul(number);
  std::lock_guard<std::mutex> guard(IndexLock());
  bool readable = false;
  const std::vector<std::string> lines = ReadIndex(readable);
  if (!readable) throw std::runtime_error("files.dat kann nicht gelesen werden");
  if (index >= lines.size())
    throw std::runtime_error("Listenindex überschreitet das Maximum (" + number + ")");
  return lines[index];
}

std::string ExpandFileTags(const std::string& input, std::string_view key) {
  std::string text = input;
  try {
    if (!key.empty()) {
      ExpandTags(text, RefusedStart(key), [](const std::string& path) { return NotFound(path); });
      ExpandTags(text, KeyedStart(key),
                 [&](const std::string& path) { return TagRows(path, key); });
    }
    // These tags carry no key and are expanded even when it is empty.
    ExpandTags(text, std::string(kRunCardStart), [&](const std::string& path) {
      return FitsIndex(path) ? LaufkarteLink(path, key) : NotFound(path);
    });
  } catch (const std::exception&) {
    // The text as far as it got.
  }
  // Outside the try block, so the key is also removed when a pass was broken off by an exception.
  if (!key.empty()) RemoveKeyedLeftovers(text, key);
  return text;
}

void RefuseFileTagsFor(std::string& text, std::string_view tag, std::string_view value,
                       std::string_view key) {
  if (key.empty() || tag.empty() || !IsPathBreaking(value)) return;
  const std::string start = KeyedStart(key);
  if (text.find(start) == std::string::npos) return;  // keyed starts are lower case
  std::size_t pos = 0;
  while ((pos = text::FindNoCase(text, tag, pos)) != std::string::npos) {
    // Looks back for the nearest keyed start at or before this occurrence. One that begins before
    // start.size() has no room for a start ahead of it.
    const std::size_t open = pos < start.size() ? std::string::npos : text.rfind(start, pos);
    if (open != std::string::npos) {
      const std::size_t close = text.find(kTagEnd, open + start.size());
      // A closing mark before pos means the file tag ended earlier and the occurrence lies outside
      // it. An unclosed file tag counts as containing it.
      if (close == std::string::npos || close > pos) {
        // inside this file tag: its start becomes the refused one
        text.replace(open, start.size(), RefusedStart(key));
        // The refused start is one character longer, so the occurrence has moved by one. A second
        // occurrence in the same tag no longer finds this start and does not mark it twice.
        pos += RefusedStart(key).size() - start.size();
      }
    }
    pos += tag.size();
  }
}

void showfile(http::HttpRequest& request, http::HttpResponse& response, WebSession* /*session*/) {
  response.SetText("");
  try {
    std::string token = GetParam("showfile", request);
    // A link written without percent-encoding loses its "+" to the form decoding.
    std::replace(token.begin(), token.end(), ' ', '+');
    const auto services = GetPageServices();
    const std::string path = FileOfToken(token, services ? services->sSecretKey_Files : "");
    // A refused extension gets 403 with an empty body and no log entry. Failures that throw are
    // logged and answered with 200 and an empty body, so the reason reaches only the log.
    if (!IsDeliverableDocument(path)) {
      response.SetStatus(403);
      return;
    }
    const auto file = MapDocumentPath(path);
    std::error_code ec;
    if (!file || !fs::is_regular_file(*file, ec))
      throw std::runtime_error("Datei \"" + path + "\" nicht gefunden");
    const std::string type = MimeTypeOf(DocumentName(path));
    if (!response.SetFile(*file, type))
      throw std::runtime_error("Datei \"" + path + "\" kann nicht geöffnet werden");
    // Position 0 makes this a prefix test; among the deliverable extensions it applies to .csv and
    // .txt.
    if (type.rfind("text/", 0) == 0) response.SetCharset(TextFileCharset(*file));
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler showfile (") + e.what() + ")");
    response.SetText("");
    response.SetStatus(200);
  }
}

}  // namespace vek
