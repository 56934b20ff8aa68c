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

std::string ReplacefromFile(std::string_view templatePath, std::string out,
                            const PageRequest& request, bool* applied) {
  if (applied) *applied = false;
  try {
    const std::string list = std::string(templatePath) + ".rep";
    if (!pagefiles::Exists(request.programFolder, list)) return out;
    if (applied) *applied = true;
    const auto read = pagefiles::ReadPageFile(request.programFolder, list);
    const std::string& lines = read->text;
    std::size_t i = 0;
    while (i < lines.size()) {
      std::size_t end = lines.find_first_of("\r\n", i);
      if (end == std::string::npos) end = lines.size();
      std::string_view line = std::string_view(lines).substr(i, end - i);
      std::size_t sep = line.find(":=");
      if (sep != std::string_view::npos)
        ReplaceAllExactIn(out, line.substr(0, sep), line.substr(sep + 2));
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
// inside query text. The value is only asked for when the tag is there.
template <typename Value>
void FillSession(std::string& text, std::string_view tag, Value value) {
  if (!ContainsText(text, tag)) return;
  const std::string raw = value();
  text = sqlctx::ReplaceInContext(text, tag, NoFieldNames(HtmlEscape(raw, false)), raw);
}

// Every occurrence of the tag (case ignored); the text is left as it is
// when there is none.
void Fill(std::string& text, std::string_view tag, std::string_view value) {
  if (ContainsText(text, tag)) text = ReplaceAllText(tag, value, text);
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
  auto value = [session](const char* name) { return [session, name] { return session->Value(name); }; };

  if (session) {
    FillSession(text, "{LAGEID}", value("lageid"));
    FillSession(text, "{FILTER}", value("filter"));
  }

  const std::tm now = clock::LocalTime(clock::Now());
  Fill(text, "{VERSION}", services->version);
  if (ContainsText(text, "{MELDUNG}"))
    text = sqlctx::ReplaceInContext(text, "{MELDUNG}", MessageHtml(message), message);
  if (ContainsText(text, "{DATUM}")) text = ReplaceAllText("{DATUM}", german::FormatDate(now), text);
  if (ContainsText(text, "{UHRZEIT}"))
    text = ReplaceAllText("{UHRZEIT}", german::FormatTime(now), text);
  Fill(text, "{ORGANISATION}", services->organisation);

  if (services->InsertCommandInfo) text = services->InsertCommandInfo(text, session);

  if (session) {
    const std::string userlevel = session->Value("userlevel");
    FillSession(text, "{FUNKTION}", value("funktion"));
    FillSession(text, "{BENUTZER}", value("benutzer"));
    FillSession(text, "{ADMIN}", [&] { return userlevel; });
    FillSession(text, "{SSID}", [session] { return session->id(); });
    FillSession(text, "{USERLEVEL}", [&] { return userlevel; });
    if (text::AsciiLower(userlevel) == "uhs") FillSession(text, "{UHS_ANSICHT}", value("uhs_ansicht"));
  } else {
    Fill(text, "{FUNKTION}", "");
    Fill(text, "{BENUTZER}", "Nicht angemeldet.");
    Fill(text, "{ADMIN}", "0");
    Fill(text, "{SSID}", "0");
    Fill(text, "{USERLEVEL}", "0");
  }

  Fill(text, "{HIDE}", "{----HIDE##}");

  if (session && services->BuildStartBox && text.find("{START}") != std::string::npos)
    text = ReplaceFirstExact(text, "{START}", services->BuildStartBox(session));

  if (session) {
    const std::string ortsfeld = session->Value("ortsfeld");
    if (!ortsfeld.empty()) {
      FillSession(text, "{ORT}", value("ort"));
      FillSession(text, "{ORTSFELD}", [&] { return ortsfeld; });
    }
  }
  return text;
}

}  // namespace vek
