// Symbol references: a description carried as Base64 of its characters,
// one byte per character (up to U+00FF the byte of that value, any other
// character "?"). URL reference "vektz_" + Base64 + ".svg", stored reference
// "VEKTZ_" + Base64; the prefix is recognised in any case.
#pragma once

#include <string>
#include <string_view>

namespace vek::tz {

// Standard Base64 (RFC 2045 alphabet, "=" padding).
std::string EncodeBase64(std::string_view bytes);
// Decodes Base64; line breaks and blanks are skipped, missing padding is
// accepted. Raises TzError for any other character or a truncated group.
std::string DecodeBase64(std::string_view text);

// The description (UTF-8) as Base64 of its one-byte characters, and back.
std::string DescriptionToBase64(std::string_view description);
std::string Base64ToDescription(std::string_view base64);

// "vektz_" + Base64 + ".svg" and "VEKTZ_" + Base64.
std::string MakeUrlReference(std::string_view description);
std::string MakeStoredReference(std::string_view description);

// A reference in either form, or a description: when the first six
// characters are "vektz_" in any case, they are removed, then every ".svg"
// in any case, and the rest is decoded; otherwise the text itself.
std::string ReadReference(std::string_view sTZ);

// Every occurrence of ".svg" in any case removed.
std::string RemoveSvgExtensions(std::string_view text);

// Colour normalisation of a raw description: every "#000000" becomes
// "#000001", then every "#000" that does not begin "#000001" becomes "#001".
std::string NormaliseColours(std::string_view raw);

}  // namespace vek::tz
