// libFuzzer entry of the protocol template engine's tag scan and
// replacement, without a database: a stand-in gives the field values. The
// first byte picks the operation number and whether quoted places are
// taken with the tag (as in statements); the rest is a template. Every tag
// is read as a field tag, and the stand-in writes a value for it the way
// the engine writes a column of that kind (by the column name's first
// character: NULL, TINYINT(1), number, date-time or text), with the tag's
// options. Refusals (std::exception, as the automatic tasks catch them) are
// no finding. Built and run by scripts/fuzz (a few seconds in CI).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

#include "core/db_format.h"
#include "documents/reportengine_fieldtag.h"
#include "documents/reportengine_scan.h"

namespace {

using vek::protokoll::FieldTag;

std::string StandInValue(const std::string& tag) {
  const FieldTag field = vek::protokoll::ReadFieldTag(tag);
  const auto& o = field.options;
  const unsigned kind = field.column.empty() ? 0 : static_cast<unsigned char>(field.column[0]) % 5;
  switch (kind) {
    case 0:
      return vek::protokoll::FitLength(o.defaultText, o.length);
    case 1:
      return field.column.size() % 2 ? o.trueText : o.falseText;
    case 2:
      if (o.boolean) return field.column.size() % 2 ? o.trueText : o.falseText;
      return vek::FormatNumberPattern(static_cast<double>(field.column.size()) * -1234.5, o.format);
    case 3: {
      std::tm t{};
      t.tm_year = 126;
      t.tm_mon = static_cast<int>(field.column.size() % 12);
      t.tm_mday = 1 + static_cast<int>(field.column.size() % 28);
      t.tm_hour = 23;
      t.tm_min = 5;
      t.tm_sec = 9;
      t.tm_wday = 3;
      return vek::FormatDateTimePattern(t, o.formatDate);
    }
    default:
      return vek::protokoll::FitLength(field.column, o.length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t number = static_cast<std::int32_t>(data[0] >> 1) * 40961 - 2500000;
  const bool quotedPlaces = data[0] & 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const std::string numbered = vek::protokoll::ReplaceEinsatzNummer(text, number);
    (void)vek::protokoll::ScanTags(numbered, StandInValue, quotedPlaces);
  } catch (const std::exception&) {
  }
  return 0;
}
