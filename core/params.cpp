#include "core/params.h"

#include <exception>

#include "core/logfile.h"
#include "platform/http_request.h"
#include "platform/text.h"

namespace vek {

namespace {

// Every occurrence of word, A-Z case ignored, replaced; the replaced text is
// not scanned again.
std::string ReplaceNoCase(std::string_view text, std::string_view word, std::string_view by) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t hit = text::FindNoCase(text, word, pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    out += by;
    pos = hit + word.size();
  }
  out.append(text, pos);
  return out;
}

std::string FilterWords(std::string value) {
  if (text::FindNoCase(value, "update ") != std::string::npos) value = ReplaceNoCase(value, "update ", "Update_ ");
  if (text::FindNoCase(value, "delete ") != std::string::npos) value = ReplaceNoCase(value, "delete ", " ");
  if (text::FindNoCase(value, "insert ") != std::string::npos) value = ReplaceNoCase(value, "insert ", "");
  return value;
}

}  // namespace

std::string GetParam(std::string_view name, std::string_view params) {
  try {
    // Lower-casing A-Z keeps every byte in its place, so a position in the
    // lower-cased text is the same position in the text.
    const std::string key = text::AsciiLower(name) + "=";
    const std::size_t hit = text::FindNoCase(params, key);
    if (hit == std::string_view::npos) return {};
    const std::size_t start = hit + key.size();
    std::size_t end = params.find("\r\n", start);
    if (end == std::string_view::npos) end = params.size();
    return FilterWords(std::string(params.substr(start, end - start)));
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei GetParam: ") + e.what());
    return {};
  }
}

std::string GetParam(std::string_view name, const http::HttpRequest& request) {
  return GetParam(name, request.params());
}

std::string GetParamDef(std::string_view name, std::string_view params, std::string_view def) {
  std::string value = GetParam(name, params);
  return value.empty() ? std::string(def) : value;
}

std::string GetParamDef(std::string_view name, const http::HttpRequest& request, std::string_view def) {
  return GetParamDef(name, request.params(), def);
}

std::string GetParamUTF8(std::string_view name, std::string_view params) {
  std::string value = GetParam(name, params);
  try {
    // Only a value that Windows-1252 holds completely can have been UTF-8
    // read byte by byte; anything else would lose characters to "?".
    const std::string bytes = text::Utf8ToCp1252(value);
    if (text::Cp1252ToUtf8(bytes) != value) return value;
    if (!bytes.empty() && text::IsValidUtf8(bytes)) return bytes;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei GetParam: ") + e.what());
  }
  return value;
}

std::string GetParamUTF8(std::string_view name, const http::HttpRequest& request) {
  return GetParamUTF8(name, request.params());
}

std::string RestoreLineBreaks(std::string_view text) {
  try {
    return ReplaceNoCase(text, "~~zeilenumbruch", "\n");
  } catch (...) {
    return std::string(text);
  }
}

}  // namespace vek
