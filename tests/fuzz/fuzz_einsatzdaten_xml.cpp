// libFuzzer entry for the einsatzdaten reader: any bytes are decoded as the
// import decodes a file, parsed and checked; an accepted document is read
// row by row as the import reads it, and every value must come back unchanged
// through the writer's escaping. Built and run by scripts/fuzz (a few seconds in CI).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "operations/xmleinsatzdaten.h"
#include "operations/xmleinsatzdaten_doc.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      vek::text::DecodeTextFile(std::string_view(reinterpret_cast<const char*>(data), size));
  vek::EinsatzdatenDocument doc;
  try {
    vek::ReadEinsatzdatenDocument(text, doc);
  } catch (const vek::XmlImportRefused&) {
    return 0;
  }
  for (pugi::xml_node row = doc.root.first_child(); row; row = row.next_sibling()) {
    (void)vek::LowerName(row);
    for (pugi::xml_node col = row.first_child(); col; col = col.next_sibling()) {
      const std::string value = vek::ElementText(col);
      (void)vek::XmlValueToSQL(value);
      if (!vek::text::IsValidUtf8(value)) continue;
      // the writer's form of the value reads back as the value
      const std::string again = "<v>" + vek::EinsatzdatenEscape(value) + "</v>";
      vek::EinsatzdatenDocument back;
      try {
        vek::ReadEinsatzdatenDocument("<einsatzdaten><einsatzkopf>" + again + "</einsatzkopf></einsatzdaten>", back);
      } catch (const vek::XmlImportRefused&) {
        std::abort();
      }
      if (vek::ElementText(back.einsatzkopf.first_child()) != value) std::abort();
    }
  }
  return 0;
}
