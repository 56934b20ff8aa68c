/*
 * Reads whole numbers and values from requests and sessions, edits parameter text line by line,
 * and renders answer pages. The text helpers split the parameters themselves but leave the meaning
 * of a line to FieldLines, the parser they share. Nothing here keeps state between calls.
 */
#include "situation/lagewerte.h"

#include "core/json.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/saveform.h"
#include "core/sitedispatch.h"
#include "platform/text.h"

namespace vek::lage {

std::optional<long long> WholeNumber(std::string_view text) {
  const auto n = ParseWholeNumber(text);
  if (!n) return std::nullopt;
  return static_cast<long long>(*n);
}

std::optional<long long> SessionSituation(const WebSession* session) {
  if (!session) return std::nullopt;
  const auto n = WholeNumber(session->Value("lageid"));
  if (!n || *n == -1) return std::nullopt;
  return n;
}

std::string SessionValue(const WebSession* session, std::string_view name) {
  return session ? session->Value(name) : std::string();
}

namespace {

// The lines of a parameter text with their line ends.
template <typename F>
void ForEachLine(std::string_view params, F&& f) {
  std::size_t pos = 0;
  while (pos < params.size()) {
    std::size_t end = params.find('\n', pos);
    // The line end stays with its piece: "a\nb" gives "a\n" and "b", so the pieces joined again
    // are the original text.
    end = end == std::string_view::npos ? params.size() : end + 1;
    f(params.substr(pos, end - pos));
    pos = end;
  }
}

}  // namespace

std::string WithoutFieldLines(std::string_view params, std::initializer_list<std::string_view> columns) {
  std::string out;
  ForEachLine(params, [&](std::string_view line) {
    const auto fields = FieldLines(line);
    // A line that FieldLines does not read as a field is kept unchanged. The return below leaves
    // only the lambda, dropping this one line.
    if (!fields.empty())
      for (std::string_view c : columns)
        if (text::SameTextAscii(fields.front().column, c)) return;
    out += line;
  });
  return out;
}

std::string StoredFieldText(std::string_view params, std::string_view column) {
  std::string value;
  // The loop runs on after a match, so a later line for the same column replaces the earlier
  // value.
  for (const FieldLine& line : FieldLines(params))
    if (!line.date && text::SameTextAscii(line.column, column)) value = line.value;
  return RestoreLineBreaks(value);
}

void AnswerPage(std::string_view templatePath, http::HttpRequest& request,
                http::HttpResponse& response, WebSession* session) {
  response.SetText(BuildPage(templatePath, "", session, sitedispatch::MakePageRequest(request)));
}

}  // namespace vek::lage
