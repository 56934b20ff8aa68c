/*
 * Works out the content type and, for text files, the charset that go with a delivered file. The
 * type depends on the name alone, whereas the charset is judged from the first bytes of the file
 * itself.
 */
#include "core/filemime.h"

#include <array>
#include <cctype>
#include <fstream>
#include <utility>

#include "platform/text.h"

namespace vek {

std::string MimeTypeOf(std::string_view fileName) {
  static const std::array<std::pair<std::string_view, std::string_view>, 20> kTable{{
      {".pdf", "application/pdf"},
      {".ppt", "application/vnd.ms-powerpoint"},
      {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {".doc", "application/msword"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".xls", "application/vnd.ms-excel"},
      {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".bmp", "image/bmp"},
      {".svg", "image/svg+xml"},
      {".csv", "text/csv"},
      {".txt", "text/plain"},
      {".htm", "text/html"},
      {".html", "text/html"},
      {".xml", "text/xml"},
      {".zip", "application/zip"},
      {".mp4", "video/mp4"},
  }};
  // Searching for separators too keeps a dot in a folder name from counting: "a.b/readme" stops at
  // the slash and gets the general binary type.
  const std::size_t dot = fileName.find_last_of("./\\");
  if (dot == std::string_view::npos || fileName[dot] != '.') return "application/octet-stream";
  std::string ext(fileName.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [e, type] : kTable)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

std::string TextFileCharset(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Only the first 64 KiB are judged, so a long file is not read whole. Plain ASCII is valid UTF-8
  // and is reported as such.
  std::string sample(64 * 1024, '\0');
  in.read(sample.data(), static_cast<std::streamsize>(sample.size()));
  sample.resize(static_cast<std::size_t>(in.gcount()));
  // A sequence cut by the sample's end: up to three bytes dropped.
  for (int cut = 0; cut < 4 && cut <= static_cast<int>(sample.size()); ++cut)
    if (text::IsValidUtf8(std::string_view(sample).substr(0, sample.size() - cut)))
      return "utf-8";
  return "windows-1252";
}

}  // namespace vek
