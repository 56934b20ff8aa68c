#include "platform/ini.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "platform/paths_filecache.h"
#include "platform/text.h"
#include "platform/textfile.h"

namespace vek {

namespace fs = std::filesystem;

namespace {

using textfile::Encoding;

struct Line {
  std::string text;  // UTF-8, without the line end
  std::string eol;   // "\r\n", "\n" or "" (last line without a line end)
};

struct Document {
  Encoding encoding = Encoding::Utf8;
  std::string eol = "\r\n";  // line end for new lines
  std::vector<Line> lines;
};

enum class Kind { Other, Section, Key };

struct Parsed {
  Kind kind = Kind::Other;
  std::string name;             // section or key name, trimmed
  std::string value;            // key value, trimmed (quotes kept)
  std::size_t valueStart = 0;   // byte offset of the value in the raw line
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

Parsed ParseLine(std::string_view raw) {
  Parsed p;
  std::size_t i = 0;
  while (i < raw.size() && IsBlank(raw[i])) ++i;
  if (i == raw.size() || raw[i] == ';' || raw[i] == '#') return p;
  if (raw[i] == '[') {
    const std::size_t close = raw.find(']', i + 1);
    if (close == std::string_view::npos) return p;
    p.kind = Kind::Section;
    p.name = std::string(TrimBlanks(raw.substr(i + 1, close - i - 1)));
    return p;
  }
  const std::size_t eq = raw.find('=', i);
  if (eq == std::string_view::npos) return p;
  p.kind = Kind::Key;
  p.name = std::string(TrimBlanks(raw.substr(i, eq - i)));
  std::size_t v = eq + 1;
  while (v < raw.size() && IsBlank(raw[v])) ++v;
  p.valueStart = v;
  p.value = std::string(TrimBlanks(raw.substr(v)));
  return p;
}

// As the Windows reader: a value enclosed in a pair of double or single
// quotes loses them (the way to keep leading or trailing blanks).
std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::optional<std::string> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Document Decode(std::string_view bytes) {
  Document doc;
  textfile::Decoded decoded = textfile::Decode(bytes);
  doc.encoding = decoded.encoding;
  const std::string textUtf8 = std::move(decoded.text);
  const std::size_t firstLf = textUtf8.find('\n');
  if (firstLf != std::string::npos) doc.eol = (firstLf > 0 && textUtf8[firstLf - 1] == '\r') ? "\r\n" : "\n";
  std::size_t pos = 0;
  while (pos < textUtf8.size()) {
    const std::size_t lf = textUtf8.find('\n', pos);
    if (lf == std::string::npos) {
      doc.lines.push_back({textUtf8.substr(pos), ""});
      break;
    }
    const bool cr = lf > pos && textUtf8[lf - 1] == '\r';
    doc.lines.push_back({textUtf8.substr(pos, lf - pos - (cr ? 1 : 0)), cr ? "\r\n" : "\n"});
    pos = lf + 1;
  }
  return doc;
}

std::string Encode(const Document& doc) {
  std::string textUtf8;
  for (const auto& l : doc.lines) {
    textUtf8 += l.text;
    textUtf8 += l.eol;
  }
  return textfile::Encode(doc.encoding, textUtf8);
}

// A missing or unreadable file reads as empty.
Document Load(const fs::path& file) {
  const auto bytes = ReadBytes(file);
  if (!bytes) return Document{};
  return Decode(*bytes);
}

// For reads (they come with every request): the parsed file, kept in memory
// while the file is unchanged; writes always load the file anew.
std::shared_ptr<const Document> LoadShared(const fs::path& file) {
  static paths::StampedCache<Document> cache(64, 8u << 20);
  const auto stamp = paths::StampOf(file);
  const std::string key = file.string();
  if (stamp && stamp->regular)
    if (auto hit = cache.Find(key, *stamp)) return hit;
  auto doc = std::make_shared<const Document>(Load(file));
  if (stamp && stamp->regular) cache.Store(key, *stamp, doc, 2 * static_cast<std::size_t>(stamp->size) + 64);
  return doc;
}

// Index of the header line of the first section of that name.
std::optional<std::size_t> FindSection(const Document& doc, std::string_view section) {
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    const Parsed p = ParseLine(doc.lines[i].text);
    if (p.kind == Kind::Section && text::SameTextAscii(p.name, section)) return i;
  }
  return std::nullopt;
}

// One past the last line of the section whose header is at index header.
std::size_t SectionEnd(const Document& doc, std::size_t header) {
  std::size_t i = header + 1;
  while (i < doc.lines.size() && ParseLine(doc.lines[i].text).kind != Kind::Section) ++i;
  return i;
}

struct KeyHit {
  std::size_t line;
  Parsed parsed;
};

std::optional<KeyHit> FindKey(const Document& doc, std::string_view section, std::string_view key) {
  const auto header = FindSection(doc, section);
  if (!header) return std::nullopt;
  const std::size_t end = SectionEnd(doc, *header);
  for (std::size_t i = *header + 1; i < end; ++i) {
    Parsed p = ParseLine(doc.lines[i].text);
    if (p.kind == Kind::Key && text::SameTextAscii(p.name, key)) return KeyHit{i, std::move(p)};
  }
  return std::nullopt;
}

// Writers of one file in this process take turns.
std::mutex& PathMutex(const fs::path& file) {
  static std::mutex registryMutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> registry;
  std::lock_guard lock(registryMutex);
  auto& slot = registry[file.string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// The file a write goes to: links resolved, so a linked INI file stays a link.
fs::path WriteTarget(const fs::path& file) {
  std::error_code ec;
  fs::path target = fs::weakly_canonical(fs::absolute(file, ec), ec);
  if (ec || target.empty()) return fs::absolute(file, ec).lexically_normal();
  return target;
}

[[noreturn]] void FailWrite(const fs::path& file, int err) {
  throw std::runtime_error("INI-Datei kann nicht geschrieben werden: " + file.string() + " (" +
                           std::strerror(err) + ")");
}

// Replaces the file by the new content through a temporary file beside it,
// so that a reader sees either the old or the new file, never a part.
void SaveAtomic(const fs::path& target, const std::string& bytes) {
  if (const int err = textfile::ReplaceAtomic(target, bytes)) FailWrite(target, err);
}

template <typename Change>
void Modify(const fs::path& file, Change change) {
  const fs::path target = WriteTarget(file);
  std::lock_guard lock(PathMutex(target));
  Document doc = Load(target);
  if (!change(doc)) return;
  SaveAtomic(target, Encode(doc));
}

// Names and values handed in are UTF-8; stray bytes are taken as Windows-1252
// so that they cannot spoil the encoding of the file.
std::string CleanText(std::string_view s) { return text::DecodeBytes(s); }

std::string CheckedSection(std::string_view section) {
  std::string s = CleanText(TrimBlanks(section));
  if (s.empty() || s.find_first_of("\r\n]") != std::string::npos)
    throw std::runtime_error("Ungültiger Abschnittsname in INI-Datei: " + s);
  return s;
}

std::string CheckedKey(std::string_view key) {
  std::string k = CleanText(TrimBlanks(key));
  if (k.empty() || k.find_first_of("\r\n=") != std::string::npos || k[0] == '[' || k[0] == ';' ||
      k[0] == '#')
    throw std::runtime_error("Ungültiger Schlüssel in INI-Datei: " + k);
  return k;
}

// A value is one line: a line break in it would make keys or sections of
// its own, so it becomes a blank.
std::string CheckedValue(std::string_view value) {
  std::string v = CleanText(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  return v;
}

void EnsureLastLineEnded(Document& doc) {
  if (!doc.lines.empty() && doc.lines.back().eol.empty()) doc.lines.back().eol = doc.eol;
}

std::optional<long long> ParseDelphiInteger(std::string s) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return std::nullopt;
  unsigned long long acc = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    if (hex) {
      if (acc > (~0ULL >> 4)) return std::nullopt;
      acc = (acc << 4) | static_cast<unsigned>(d);
    } else {
      if (acc > (~0ULL - static_cast<unsigned>(d)) / 10) return std::nullopt;
      acc = acc * 10 + static_cast<unsigned>(d);
    }
  }
  if (hex) {
    // Hexadecimal gives the bit pattern, as the Delphi reader does.
    const auto v = static_cast<long long>(acc);
    return negative ? -v : v;
  }
  constexpr unsigned long long kMax = 9223372036854775807ULL;
  if (negative) {
    if (acc > kMax + 1) return std::nullopt;
    return acc == kMax + 1 ? static_cast<long long>(-9223372036854775807LL - 1)
                           : -static_cast<long long>(acc);
  }
  if (acc > kMax) return std::nullopt;
  return static_cast<long long>(acc);
}

}  // namespace

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const auto shared = LoadShared(file_);
  const Document& doc = *shared;
  const auto hit = FindKey(doc, section, key);
  if (!hit) return std::string(def);
  return Unquote(hit->parsed.value);
}

long long IniFile::ReadInteger(std::string_view section, std::string_view key, long long def) const {
  const auto v = ParseDelphiInteger(ReadString(section, key, ""));
  return v ? *v : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadBoolValue(section, key, def).value;
}

IniFile::BoolValue IniFile::ReadBoolValue(std::string_view section, std::string_view key, bool def) const {
  const auto shared = LoadShared(file_);
  const auto hit = FindKey(*shared, section, key);
  if (!hit) return {def, std::nullopt};
  std::string text = Unquote(hit->parsed.value);
  const auto v = ParseDelphiInteger(text);
  if (!v) return {def, std::move(text)};
  return {*v != 0, std::nullopt};
}

bool IniFile::SectionExists(std::string_view section) const {
  return FindSection(*LoadShared(file_), section).has_value();
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(*LoadShared(file_), section, key).has_value();
}

std::vector<std::string> IniFile::ReadSections() const {
  const auto shared = LoadShared(file_);
  const Document& doc = *shared;
  std::vector<std::string> out;
  for (const auto& l : doc.lines) {
    Parsed p = ParseLine(l.text);
    if (p.kind != Kind::Section) continue;
    bool seen = false;
    for (const auto& s : out) seen = seen || text::SameTextAscii(s, p.name);
    if (!seen) out.push_back(std::move(p.name));
  }
  return out;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  for (auto& [k, v] : ReadSectionValues(section)) out.push_back(std::move(k));
  return out;
}

namespace {

// The key/value pairs of the section whose header is at index header.
std::vector<std::pair<std::string, std::string>> SectionValuesAt(const Document& doc,
                                                                 std::size_t header) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::size_t end = SectionEnd(doc, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    Parsed p = ParseLine(doc.lines[i].text);
    if (p.kind != Kind::Key || p.name.empty()) continue;
    bool seen = false;  // a repeated key is hidden by the first, as in reads
    for (const auto& kv : out) seen = seen || text::SameTextAscii(kv.first, p.name);
    if (!seen) out.emplace_back(std::move(p.name), Unquote(std::move(p.value)));
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    std::string_view section) const {
  const auto shared = LoadShared(file_);
  const auto header = FindSection(*shared, section);
  if (!header) return {};
  return SectionValuesAt(*shared, *header);
}

std::vector<IniFile::Section> IniFile::ReadEverySection() const {
  const auto shared = LoadShared(file_);
  const Document& doc = *shared;
  std::vector<Section> out;
  for (std::size_t i = 0; i < doc.lines.size(); ++i) {
    Parsed p = ParseLine(doc.lines[i].text);
    if (p.kind == Kind::Section) out.push_back({std::move(p.name), SectionValuesAt(doc, i)});
  }
  return out;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string s = CheckedSection(section);
  const std::string k = CheckedKey(key);
  const std::string v = CheckedValue(value);
  Modify(file_, [&](Document& doc) {
    if (const auto hit = FindKey(doc, s, k)) {
      std::string& raw = doc.lines[hit->line].text;
      raw = raw.substr(0, hit->parsed.valueStart) + v;
      return true;
    }
    if (const auto header = FindSection(doc, s)) {
      // After the last entry of the section, before blank lines and comments
      // that lead over to the next section.
      const std::size_t end = SectionEnd(doc, *header);
      std::size_t at = *header + 1;
      for (std::size_t i = *header + 1; i < end; ++i) {
        const std::string_view t = TrimBlanks(doc.lines[i].text);
        if (!t.empty() && t[0] != ';' && t[0] != '#') at = i + 1;
      }
      if (doc.lines[at - 1].eol.empty()) doc.lines[at - 1].eol = doc.eol;
      doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), Line{k + "=" + v, doc.eol});
      return true;
    }
    EnsureLastLineEnded(doc);
    if (!doc.lines.empty() && !TrimBlanks(doc.lines.back().text).empty())
      doc.lines.push_back(Line{"", doc.eol});
    doc.lines.push_back(Line{"[" + s + "]", doc.eol});
    doc.lines.push_back(Line{k + "=" + v, doc.eol});
    return true;
  });
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  Modify(file_, [&](Document& doc) {
    bool changed = false;
    // Every line of the key in the section goes, so that none shows through.
    while (const auto hit = FindKey(doc, section, key)) {
      doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(hit->line));
      changed = true;
    }
    return changed;
  });
}

void IniFile::EraseSection(std::string_view section) {
  Modify(file_, [&](Document& doc) {
    bool changed = false;
    while (const auto header = FindSection(doc, section)) {
      const std::size_t end = SectionEnd(doc, *header);
      doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(*header),
                      doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
      changed = true;
    }
    return changed;
  });
}

int UnreadableFile(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    close(fd);
    return 0;
  }
  return errno == ENOENT ? 0 : errno;
}

}  // namespace vek
