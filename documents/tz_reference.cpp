/*
 * Turns a sign's description into a reference and back. Writing goes from UTF-8 to Latin-1 to
 * Base64 and adds a prefix; reading strips the prefix and any ".svg", then takes the same steps
 * backwards. Colour replacement is a separate text pass that the reference functions do not call.
 */
#include "documents/tz_reference.h"

#include "documents/tz_numbers.h"
#include "platform/base64.h"
#include "platform/text.h"

namespace vek::tz {
std::string EncodeBase64(std::string_view bytes) { return base64::Encode(bytes); }

std::string DecodeBase64(std::string_view text) {
  auto bytes = base64::DecodeLenient(text);
  if (!bytes) throw TzError("Ungültige Base64-Daten");
  return std::move(*bytes);
}

std::string DescriptionToBase64(std::string_view description) {
  return EncodeBase64(text::Utf8ToLatin1(description));
}

std::string Base64ToDescription(std::string_view base64) {
  return text::Latin1ToUtf8(DecodeBase64(base64));
}

std::string MakeUrlReference(std::string_view description) {
  return "vektz_" + DescriptionToBase64(description) + ".svg";
}

std::string MakeStoredReference(std::string_view description) {
  return "VEKTZ_" + DescriptionToBase64(description);
}

// Drops every ".svg" in any case, not just a trailing one. Base64 has no dot, so no data is lost.
// Text joined by a removal is not searched again.
std::string RemoveSvgExtensions(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = text::FindNoCase(text, ".svg", pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    pos = hit + 4;
  }
  out.append(text.substr(pos));
  return out;
}

std::string ReadReference(std::string_view sTZ) {
  // Ignoring case accepts the prefixes of both Make functions. Text without the prefix is returned
  // unchanged as the description itself.
  if (sTZ.size() >= 6 && text::SameTextAscii(sTZ.substr(0, 6), "vektz_")) {
    return Base64ToDescription(RemoveSvgExtensions(sTZ.substr(6)));
  }
  return std::string(sTZ);
}

std::string NormaliseColours(std::string_view raw) {
  // Long form first, short form second: "#000000" becomes "#000001" and "#000;" becomes "#001;".
  std::string step1;
  step1.reserve(raw.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = raw.find("#000000", pos);
    if (hit == std::string_view::npos) break;
    step1.append(raw.substr(pos, hit - pos));
    step1 += "#000001";
    pos = hit + 7;
  }
  step1.append(raw.substr(pos));

  std::string out;
  out.reserve(step1.size());
  pos = 0;
  for (;;) {
    const std::size_t hit = step1.find("#000", pos);
    if (hit == std::string::npos) break;
    out.append(step1, pos, hit - pos);
    // "#000001" also begins with "#000"; without this test it would turn into "#001001".
    if (step1.compare(hit, 7, "#000001") == 0) {
      out += "#000001";
      pos = hit + 7;
    } else {
      out += "#001";
      pos = hit + 4;
    }
  }
  out.append(step1, pos, std::string::npos);
  return out;
}

}  // namespace vek::tz
