// The replacement passes: the template's .rep list and the placeholders
// filled from the session, the message and the service.
#include <exception>
#include <string>

#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pagefiles.h"
#include "core/pageproducer.h"
#include "core/pageservices.h"
#include "core/sqlcontext.h"
#include "platform/clock.h"
#include "platform/germanformat.h"
#include "platform/text.h"

namespace vek {

std::string ReplacefromFile(std::string_view templatePath, const std::string& text,
                            const PageRequest& request) {
  std::string out = text;
  try {
    const std::string list = std::string(templatePath) + ".rep";
    auto file = pagefiles::Resolve(request.programFolder, list);
    if (!file) return out;
    const auto read = pagefiles::ReadPageFile(request.programFolder, list);
    const std::string& lines = read->text;
    std::size_t i = 0;
    while (i < lines.size()) {
      std::size_t end = lines.find_first_of("\r\n", i);
      if (end == std::string::npos) end = lines.size();
      std::string_view line = std::string_view(lines).substr(i, end - i);
      std::size_t sep = line.find(":=");
      if (sep != std::string_view::npos)
        out = ReplaceAllExact(out, line.substr(0, sep), line.substr(sep + 2));
      i = end + 1;
      if (end < lines.size() && lines[end] == '\r' && i < lines.size() && lines[i] == '\n') ++i;
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei ReplacefromFile: ") + e.what());
  }
  return out;
}

namespace {

// Session values and the message are filled before the SQL pass, so in the
// page they also lose "%": a value standing in a row template must not name
// a result column (%PASSWORT%) of its own.
std::string NoFieldNames(std::string_view html) { return ReplaceAllExact(html, "%", "&#37;"); }

// A session value: HTML-escaped in the page, written for its SQL context
// inside query text.
std::string FillSession(const std::string& text, std::string_view tag, const std::string& value) {
  return sqlctx::ReplaceInContext(text, tag, NoFieldNames(HtmlEscape(value, false)), value);
}

// The message is HTML of the caller's; only its braces become entities so
// that it cannot open blocks or conditions.
std::string MessageHtml(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (char c : message) {
    if (c == '{') out += "&#123;";
    else if (c == '}') out += "&#125;";
    else out += c;
  }
  return NoFieldNames(out);
}

}  // namespace

std::string ReplacePlaceholders(const std::string& input, std::string_view message,
                                WebSession* session) {
  const auto services = GetPageServices();
  std::string text = input;

  if (session) {
    text = FillSession(text, "{LAGEID}", session->Value("lageid"));
    text = FillSession(text, "{FILTER}", session->Value("filter"));
  }

  const std::tm now = clock::LocalTime(clock::Now());
  text = ReplaceAllText("{VERSION}", services->version, text);
  text = sqlctx::ReplaceInContext(text, "{MELDUNG}", MessageHtml(message), message);
  text = ReplaceAllText("{DATUM}", german::FormatDate(now), text);
  text = ReplaceAllText("{UHRZEIT}", german::FormatTime(now), text);
  text = ReplaceAllText("{ORGANISATION}", services->organisation, text);

  if (services->InsertCommandInfo) text = services->InsertCommandInfo(text, session);

  if (session) {
    const std::string userlevel = session->Value("userlevel");
    text = FillSession(text, "{FUNKTION}", session->Value("funktion"));
    text = FillSession(text, "{BENUTZER}", session->Value("benutzer"));
    text = FillSession(text, "{ADMIN}", userlevel);
    text = FillSession(text, "{SSID}", session->id());
    text = FillSession(text, "{USERLEVEL}", userlevel);
    if (text::AsciiLower(userlevel) == "uhs")
      text = FillSession(text, "{UHS_ANSICHT}", session->Value("uhs_ansicht"));
  } else {
    text = ReplaceAllText("{FUNKTION}", "", text);
    text = ReplaceAllText("{BENUTZER}", "Nicht angemeldet.", text);
    text = ReplaceAllText("{ADMIN}", "0", text);
    text = ReplaceAllText("{SSID}", "0", text);
    text = ReplaceAllText("{USERLEVEL}", "0", text);
  }

  text = ReplaceAllText("{HIDE}", "{----HIDE##}", text);

  if (session && services->BuildStartBox && text.find("{START}") != std::string::npos)
    text = ReplaceFirstExact(text, "{START}", services->BuildStartBox(session));

  if (session) {
    const std::string ortsfeld = session->Value("ortsfeld");
    if (!ortsfeld.empty()) {
      text = FillSession(text, "{ORT}", session->Value("ort"));
      text = FillSession(text, "{ORTSFELD}", ortsfeld);
    }
  }
  return text;
}

}  // namespace vek
