// libFuzzer entry of the map element conversions, both ways. The first byte
// picks the direction:
//   even: the rest is a stored element document; XML2JSON must give a list
//         of features the browser reads strictly (valid JSON, valid UTF-8),
//         and each feature must convert back (ConvertJSON) into a document
//         that reads again the same way;
//   odd:  the rest is a browser feature collection; ConvertJSON must give
//         an empty text or a well-formed document, which reads as above, and
//         the attribute writers must give well-formed attributes for every
//         member of the first feature's properties; HTMLEntities of the
//         text must make a valid JSON string.
// Failures the service catches (std::exception) are no finding. Built and
// run by scripts/fuzz (a few seconds in CI).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include "core/json_value.h"
#include "platform/text.h"
#include "situation/kartendokument.h"
#include "situation/kartenformat.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool StrictJson(const std::string& text) {
  rapidjson::Document d;
  d.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
  return !d.HasParseError();
}

bool WellFormedXml(const std::string& text) {
  pugi::xml_document doc;
  return doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
}

// The features of a document; when they are valid, each one back to a
// document and that read again (down to depth 0).
void ReadDocument(std::string_view document, int depth) {
  std::string features;
  try {
    features = vek::XML2JSON(document, "7");
  } catch (const std::exception&) {
    return;
  }
  if (!vek::text::IsValidUtf8(document)) return;
  Check(StrictJson("[" + features + "]"));
  if (depth == 0) return;
  const auto list = vek::ParseJson("[" + features + "]");
  Check(list.has_value());
  for (const vek::JsonValue& feature : list->elements()) {
    const std::string collection = "{\"type\":\"FeatureCollection\",\"features\":[" + feature.ToJson() + "]}";
    const std::string back = vek::ConvertJSON(collection);
    Check(back.empty() || WellFormedXml(back));
    if (!back.empty()) ReadDocument(back, depth - 1);
  }
}

void ReadFeatures(std::string_view json) {
  const std::string document = vek::ConvertJSON(json);
  if (document.empty()) return;
  Check(WellFormedXml(document));
  ReadDocument(document, 1);
}

void WriteAttributes(std::string_view json) {
  const auto root = vek::ParseJson(json);
  if (!root || !root->IsObject()) return;
  const vek::JsonValue* features = root->Member("features");
  if (!features || !features->IsArray() || features->elements().empty()) return;
  const vek::JsonValue* props = features->elements()[0].Member("properties");
  if (!props || !props->IsObject()) return;
  for (const vek::JsonMember& m : props->members()) {
    const std::string plain = vek::XMLAttrFromJSON(*props, m.name, "a");
    const std::string colour = vek::XMLColorAttrFromJSON(*props, m.name, "c");
    Check(!plain.empty() && !colour.empty());
    if (vek::text::IsValidUtf8(m.value.ValueText())) Check(WellFormedXml("<e" + plain + colour + "/>"));
  }
  Check(vek::XMLAttrFromJSON(*props, "\x01 none", "a").empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    ReadDocument(rest, 2);
  } else {
    ReadFeatures(rest);
    WriteAttributes(rest);
    if (vek::text::IsValidUtf8(rest)) Check(StrictJson("\"" + vek::HTMLEntities(rest) + "\""));
  }
  return 0;
}
