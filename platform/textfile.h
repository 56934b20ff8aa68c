// Text files read and written whole in their own encoding, as the INI class
// and the page generator of vekkonfig handle them.
//
// Reading detects the encoding: a byte-order mark (UTF-8, UTF-16 LE/BE) is
// taken and kept; without one the bytes are UTF-8 when they are valid UTF-8,
// otherwise Windows-1252 (the system code page of the original installation).
// The text handed out is UTF-8 without a mark; writing turns it back into the
// same encoding, mark included, so bytes the caller did not change stay as
// they were.
//
// Writes replace the file atomically: a temporary file in the same folder is
// written, synced, given the old file's mode and renamed over the old name,
// so a reader (the web service reads its templates on every request) sees
// the old or the new file, never a part.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vek::textfile {

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be, Cp1252 };

struct Decoded {
  Encoding encoding = Encoding::Utf8;
  std::string text;  // UTF-8
};

Decoded Decode(std::string_view bytes);
std::string Encode(Encoding encoding, std::string_view utf8);

// Raises std::runtime_error "Datei kann nicht gelesen werden: <path> (<reason>)".
Decoded Read(const std::filesystem::path& file);
// Encodes and replaces the file atomically; raises std::runtime_error
// "Datei kann nicht geschrieben werden: <path> (<reason>)".
void Write(const std::filesystem::path& file, const Decoded& content);

// Replaces target by bytes through a temporary file beside it (mode, owner
// and group of the old file kept, 0644 for a new one). Where the folder
// takes no new file, or the new file cannot get the old owner and group,
// the old file is rewritten in place instead. Returns 0, or the errno of the
// step that failed (the temporary file is then removed, target unchanged,
// except for a failure while writing in place).
int ReplaceAtomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vek::textfile
