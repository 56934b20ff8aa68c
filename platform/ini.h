// INI files with the rules of Windows profile files, shared by all three programs.
//
// - Section and key names compare without case (A-Z only); the first match wins
//   (a later section or key of the same name is never read).
// - A line "key=value": the key is everything before the first "=". Lines
//   beginning with ";" or "#" are comments; a line without "=" is kept but
//   means nothing; lines before the first section are kept but never read.
// - Values are trimmed of blanks and tabs on both sides; a value enclosed in a
//   pair of double or single quotes loses them, as with the Windows reader
//   (so "  x " keeps its blanks).
// - Every read goes to the file, so a section that is consulted live sees
//   changes at once. A missing or unreadable file reads as empty.
// - A write changes the value in place and keeps every other line, comment,
//   the order, the line ends and the encoding (UTF-8 with or without BOM,
//   UTF-16 LE/BE with BOM, otherwise Windows-1252 when the bytes are not valid
//   UTF-8); a missing key is appended after the last entry of its section, a
//   missing section to the end of the file. New files get CRLF and UTF-8.
//   Writes replace the file atomically (temporary file and rename) and the
//   writers of one file in this process take turns. A line break in a value
//   is written as a blank (a value is one line).
// Texts handed in and out are UTF-8.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek {

class IniFile {
 public:
  explicit IniFile(std::filesystem::path file);

  const std::filesystem::path& path() const { return file_; }

  // Missing file, section or key gives the default.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // The value read as Delphi's ReadInteger does: decimal, optionally signed,
  // or hexadecimal after "0x" or "$"; a value that is not an integer (or
  // does not fit 64 bits) gives the default.
  long long ReadInteger(std::string_view section, std::string_view key,
                        long long def) const;
  // Booleans are stored as integers: 0 is off, any other integer on; a
  // missing key or a value that is no integer gives the default. The one
  // rule of the service and both tools.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  // The same Boolean, and the file's text where the key is there but holds
  // no integer (the default is used then), so a tool can say why it shows
  // the default.
  struct BoolValue {
    bool value = false;
    std::optional<std::string> notANumber;
  };
  BoolValue ReadBoolValue(std::string_view section, std::string_view key, bool def) const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  // Key names of a section, in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Key/value pairs of a section, in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      std::string_view section) const;
  // Every section in file order with its own key/value pairs, also a
  // section whose name repeats one before it (which the reads by name never
  // reach); within a section the first of a repeated key counts.
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  std::vector<Section> ReadEverySection() const;

  // Writes raise std::runtime_error when the file cannot be written, and for
  // an empty section or key name or one that cannot stand in the file (a line
  // break, "]" in a section name, "=" in a key name).
  void WriteString(std::string_view section, std::string_view key,
                   std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, long long value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

 private:
  std::filesystem::path file_;
};

// 0 when the file is missing or can be read; otherwise the errno of the
// failed open (an INI file that exists but cannot be read reads as empty,
// which a program should say).
int UnreadableFile(const std::filesystem::path& file);

}  // namespace vek
