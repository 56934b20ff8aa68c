#include "core/params.h"

#include <exception>
#include <utility>

#include "core/logfile.h"
#include "core/pagetext.h"
#include "platform/http_request.h"
#include "platform/text.h"

namespace vek {

namespace {

// The word filter; each word is replaced case-blind and the replaced text is
// not scanned again.
std::string FilterWords(std::string value) {
  for (const auto& [word, by] : {std::pair<std::string_view, std::string_view>{"update ", "Update_ "},
                                 {"delete ", " "},
                                 {"insert ", ""}})
    if (text::FindNoCase(value, word) != std::string::npos) value = ReplaceAllText(word, by, value);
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

bool HasParam(std::string_view name, std::string_view params) {
  return text::FindNoCase(params, text::AsciiLower(name) + "=") != std::string_view::npos;
}

bool HasParam(std::string_view name, const http::HttpRequest& request) {
  return HasParam(name, request.params());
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
    return ReplaceAllText("~~zeilenumbruch", "\n", text);
  } catch (...) {
    return std::string(text);
  }
}

}  // namespace vek
