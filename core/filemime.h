// MIME types of delivered documents and images, by file extension.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vek {

// The type for the name's extension (case ignored);
// "application/octet-stream" for an unknown one.
std::string MimeTypeOf(std::string_view fileName);

// The charset of a text file for its Content-Type, from its first 64 KiB:
// "utf-8" for valid UTF-8 (plain ASCII too; a character cut at the end of
// the sample counts as valid), else "windows-1252".
std::string TextFileCharset(const std::filesystem::path& file);

}  // namespace vek
