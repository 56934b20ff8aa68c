// The check value of a status stamp in EM_EINSAETZE: the lower-case hex
// SHA-256 the database computes over its own current time, the status and
// one fixed character, the setting [Pruefsumme] Statuszeichen of vekweb.ini
// (default "S"; a value that is not exactly one character counts as the
// default). Every writer of stamps (the browser's status change, the
// data-exchange interface) sets the stamp and its check value in one
// statement, so both hold the same time:
//
//   SET STATUS3 = NOW(), STATUS3_CHECKSUM = SHA2(CONCAT(NOW(), :status, :suffix), 256)
//
// and a stamp verifies as SHA2(CONCAT(STATUS3, status, suffix), 256).
#pragma once

#include <string>
#include <string_view>

namespace vek {

class IniFile;

// In the section of the journal checksums' word (kChecksumSection,
// core/saveform.h).
inline constexpr std::string_view kStatusChecksumKey = "Statuszeichen";
inline constexpr std::string_view kDefaultStatusSuffix = "S";

// The suffix character of the settings.
std::string StatusChecksumSuffix(const IniFile& ini);

// "<column> = NOW(), <column>_CHECKSUM = SHA2(CONCAT(NOW(), :status,
// :suffix), 256)" for a column of the fixed list STATUS1..STATUS6; raises
// std::invalid_argument for any other name.
std::string StatusStampAssignments(std::string_view column);

}  // namespace vek
