/*
 * Supplies both halves of a stamp's check value: the suffix character from the settings and the
 * SET fragment. The caller binds :status and :suffix itself.
 */
#include "operations/statuschecksum.h"

#include <stdexcept>

#include "core/saveform.h"
#include "operations/statusrules.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace vek {

std::string StatusChecksumSuffix(const IniFile& ini) {
  const std::string value = ini.ReadString(kChecksumSection, kStatusChecksumKey, std::string(kDefaultStatusSuffix));
  // Characters count, not bytes, so "ß" passes; an empty value stops before value[0] is read.
  if (text::Utf8Length(value) != 1 || static_cast<unsigned char>(value[0]) < 0x20)
    return std::string(kDefaultStatusSuffix);
  return value;
}

std::string StatusStampAssignments(std::string_view column) {
  bool known = false;
  for (int p = 1; p <= statusrules::kStampColumns; ++p) known = known || column == statusrules::StampColumn(p);
  // The name becomes part of the SQL text unbound, hence the fixed list.
  if (!known) throw std::invalid_argument("Unzulässige Statusspalte");
  const std::string c(column);
  return c + " = NOW(), " + c + "_CHECKSUM = SHA2(CONCAT(NOW(), :status, :suffix), 256)";
}

}  // namespace vek
