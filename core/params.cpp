#include "core/params.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/logfile.h"
#include "core/pagetext.h"
#include "platform/http_request.h"
#include "platform/text.h"
#include "platform/urlencoded.h"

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

// The value of the first pair of an encoded text ("a=1&b=2") whose decoded
// name ends in key (lower case), decoded as the parameter text decodes it.
std::optional<std::string> PairValue(std::string_view encoded, std::string_view key) {
  std::size_t start = 0;
  while (start < encoded.size()) {
    std::size_t end = encoded.find('&', start);
    if (end == std::string_view::npos) end = encoded.size();
    const std::string_view pair = encoded.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq < key.size()) continue;
    const std::string name = text::AsciiLower(urlencoded::PercentDecode(pair.substr(0, eq), true));
    if (name.size() < key.size() || name.compare(name.size() - key.size(), key.size(), key) != 0)
      continue;
    return text::DecodeBytes(urlencoded::PercentDecode(pair.substr(eq + 1), true));
  }
  return std::nullopt;
}

}  // namespace

std::string GetRouteParam(std::string_view name, const http::HttpRequest& request) {
  try {
    const std::string key = text::AsciiLower(name);
    std::optional<std::string> value = PairValue(request.query(), key);
    if (!value && request.mediaType() == "application/x-www-form-urlencoded")
      value = PairValue(request.body(), key);
    if (!value) return {};
    const std::size_t end = value->find("\r\n");
    if (end != std::string::npos) value->resize(end);
    return FilterWords(std::move(*value));
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei GetParam: ") + e.what());
    return {};
  }
}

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
