// The report hash of an operation: SHA-256 over the field data of every
// department's part of the operation report, stored with each finished
// report document so that a later change of the data can be seen.
//
// Hash input, as UTF-8 bytes: opening text, the operation number in decimal,
// the number separator, the field list and the closing text. The field list
// holds one item per EBERICHT_DATEN row of the operation (all departments,
// in the order of their ID): FELDID + field separator + DATEN, the items
// joined with ",". The result is the digest in upper-case hexadecimal.
//
// The four fixed texts are settings of [Einsatzbericht] in vekweb.ini, read
// at each use: HashAnfang, HashTrenner, HashFeldtrenner, HashEnde.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek {

class Connection;
class IniFile;

struct ReportHashTexts {
  std::string opening = "VEK#";
  std::string numberSeparator = "#|";
  std::string fieldSeparator = "=>";
  std::string closing = "#EB#";
};

// The fixed texts of the installation (defaults above for missing keys).
ReportHashTexts ReportHashSettings(const IniFile& ini);

// The hash input of an operation with its rows (FELDID, DATEN) in order.
std::string ReportHashInput(const ReportHashTexts& texts, long long number,
                            const std::vector<std::pair<std::string, std::string>>& rows);

// SHA-256 of the bytes as 64 upper-case hexadecimal characters.
std::string Sha256HexUpper(std::string_view bytes);

// The report hash of the operation, read on the caller's connection with the
// texts of the current vekweb.ini. Raises on a database failure.
std::string ReportHash(Connection& con, long long number);

}  // namespace vek
