// INI files with the rules of Windows profile files, shared by all three programs.
//
// - Section and key names compare without case (A-Z only); the first match wins.
// - Values are trimmed of blanks and tabs on both sides.
// - Every read goes to the file, so a section that is consulted live sees
//   changes at once.
// - A write changes the value in place and keeps every other line, comment,
//   the order, the line ends and the encoding (UTF-8 with or without BOM,
//   UTF-16 with BOM, otherwise Windows-1252); a missing key is appended to its
//   section, a missing section to the end of the file.
// Texts handed in and out are UTF-8.
#pragma once

#include <filesystem>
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
  // The value read as a decimal integer (optionally signed, "0x" hex as the
  // Windows reader accepts it); a value that is not an integer gives the default.
  long long ReadInteger(std::string_view section, std::string_view key,
                        long long def) const;
  // Booleans are stored as integers: 0 is off, any other integer on.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  // Key names of a section, in file order.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // Key/value pairs of a section, in file order.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(
      std::string_view section) const;

  // Writes raise std::runtime_error when the file cannot be written.
  void WriteString(std::string_view section, std::string_view key,
                   std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, long long value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);

 private:
  std::filesystem::path file_;
};

}  // namespace vek
