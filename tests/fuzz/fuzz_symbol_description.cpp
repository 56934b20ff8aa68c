// libFuzzer entry of the tactical-symbol description reader: any bytes are
// read as a description and the sign's SVG document built, as the symbol
// request does (which answers a failure, std::exception, with an empty
// document). A sign built from valid UTF-8 is a well-formed XML document
// whose root is svg. Built and run by scripts/fuzz (a few seconds in CI).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "documents/tz_description.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view description(reinterpret_cast<const char*>(data), size);
  std::string svg;
  try {
    vek::TVekTaktZeichen sign(description, 100);
    svg = sign.getSVGText();
  } catch (const std::exception&) {
    return 0;
  }
  if (!vek::text::IsValidUtf8(description)) return 0;
  pugi::xml_document doc;
  if (!doc.load_buffer(svg.data(), svg.size(), pugi::parse_default, pugi::encoding_utf8)) std::abort();
  if (std::string_view(doc.document_element().name()) != "svg") std::abort();
  return 0;
}
