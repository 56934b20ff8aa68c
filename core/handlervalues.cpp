/*
 * Puts values chosen by the server into both the save options and the request's parameter text,
 * and filters submitted lines out of that text. Order matters: DropClientFields removes matching
 * lines whoever added them, so it has to run before SetHandlerField for the same column, or the
 * appended line is lost.
 */
#include "core/handlervalues.h"

#include <string>

#include "platform/text.h"

namespace vek {

namespace {

// A value as one parameter line: a line break inside it would start a line
// of its own.
std::string OneLine(std::string_view value) {
  std::string out(value);
  std::erase_if(out, [](char c) { return c == '\r' || c == '\n'; });
  return out;
}

}  // namespace

void SetHandlerKey(http::HttpRequest& request, SaveOptions& options, std::string_view key) {
  // The options keep the value with its line breaks; only the parameter line loses them.
  options.keyValue = std::string(key);
  request.AppendParam("keyvalue", OneLine(key));
}

void SetHandlerField(http::HttpRequest& request, SaveOptions& options, std::string_view column,
                     std::string_view value) {
  // Removing first leaves one entry per column, whatever the ASCII case of its name.
  std::erase_if(options.fixed,
                [&](const auto& entry) { return text::SameTextAscii(entry.first, column); });
  options.fixed.emplace_back(std::string(column), DbValue(value));
  request.AppendParam("field" + std::string(column), OneLine(value));
}

void DropClientFields(http::HttpRequest& request, std::initializer_list<std::string_view> columns) {
  // A reference into the request, so the remaining lines are collected in a separate string and
  // stored after the loop.
  const std::string& params = request.params();
  std::string kept;
  std::size_t pos = 0;
  while (pos < params.size()) {
    // Lines as the form save reads them: a CR, an LF or CR LF ends one.
    std::size_t end = params.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = params.size();
    const std::string_view line = std::string_view(params).substr(pos, end - pos);
    if (end < params.size() && params[end] == '\r') ++end;
    if (end < params.size() && params[end] == '\n') ++end;
    const std::string_view whole = std::string_view(params).substr(pos, end - pos);
    pos = end;
    bool drop = false;
    const std::size_t eq = line.find('=');
    // Position 5 would mean an empty column name: "field=1" stays, while "fieldNAME=x" has its "="
    // at 9 and names the column NAME.
    if (eq != std::string_view::npos && eq > 5) {
      const std::string prefix = text::AsciiLower(line.substr(0, 5));
      if (prefix == "field" || prefix == "fdate")
        for (std::string_view column : columns)
          if (text::SameTextAscii(line.substr(5, eq - 5), column)) drop = true;
    }
    // Copied with its own line ending, so the lines that stay are unchanged byte for byte.
    if (!drop) kept += whole;
  }
  request.SetParams(std::move(kept));
}

}  // namespace vek
