// The replacement passes: the template's .rep list and the placeholders
// filled from the session, the message and the service.
#include <cstdint>
#include <exception>
#include <initializer_list>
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

// The placeholders, looked for in one scan of the text (case ignored) and
// looked for again only after a replacement changed it; with them the file
// tags of the next step.
enum Placeholder { kLageid, kFilter, kVersion, kMeldung, kDatum, kUhrzeit, kOrganisation, kFunktion, kBenutzer,
                   kAdmin, kSsid, kUserlevel, kUhsAnsicht, kHide, kOrt, kOrtsfeld, kFileTag, kPlaceholders };
constexpr std::string_view kPlaceholderTags[kPlaceholders] = {
    "{LAGEID}", "{FILTER}", "{VERSION}", "{MELDUNG}", "{DATUM}", "{UHRZEIT}", "{ORGANISATION}", "{FUNKTION}",
    "{BENUTZER}", "{ADMIN}", "{SSID}", "{USERLEVEL}", "{UHS_ANSICHT}", "{HIDE}", "{ORT}", "{ORTSFELD}",
    "{file\""};
const text::TagScan kPlaceholderScan{{kPlaceholderTags[0]},  {kPlaceholderTags[1]},  {kPlaceholderTags[2]},
                                     {kPlaceholderTags[3]},  {kPlaceholderTags[4]},  {kPlaceholderTags[5]},
                                     {kPlaceholderTags[6]},  {kPlaceholderTags[7]},  {kPlaceholderTags[8]},
                                     {kPlaceholderTags[9]},  {kPlaceholderTags[10]}, {kPlaceholderTags[11]},
                                     {kPlaceholderTags[12]}, {kPlaceholderTags[13]}, {kPlaceholderTags[14]},
                                     {kPlaceholderTags[15]}, {kPlaceholderTags[16]}};

class Placeholders {
 public:
  explicit Placeholders(std::string& text) : text_(text), found_(kPlaceholderScan.Scan(text)) {}
  bool Has(Placeholder p) const { return (found_ & (std::uint64_t{1} << p)) != 0; }
  // The text was changed: what it holds now.
  void Changed() { found_ = kPlaceholderScan.Scan(text_); }
  // Every p was replaced by one of the inserted texts: where none of them
  // can make a tag, the others stand as before and p is gone; otherwise
  // the text is looked at again.
  void Replaced(Placeholder p, std::initializer_list<std::string_view> inserted) {
    for (const std::string_view v : inserted) {
      if (kPlaceholderScan.MayForm(v) != 0) {
        Changed();
        return;
      }
    }
    found_ &= ~(std::uint64_t{1} << p);
  }
  // The same for a value put in by its context: the query forms are made
  // only where the page form can make no tag.
  void ReplacedInContext(Placeholder p, std::string_view html, std::string_view raw) {
    if (kPlaceholderScan.MayForm(html) != 0) return Changed();
    Replaced(p, {sqlctx::LiteralValue(raw), sqlctx::CodeValue(raw)});
  }

  // A session value: HTML-escaped in the page, written for its SQL context
  // inside query text. The value is only asked for when the tag is there.
  template <typename Value>
  void FillSession(Placeholder p, Value value) {
    if (!Has(p)) return;
    const std::string raw = value();
    const std::string html = NoFieldNames(HtmlEscape(raw, false));
    text_ = sqlctx::ReplaceInContext(text_, kPlaceholderTags[p], html, raw);
    ReplacedInContext(p, html, raw);
  }
  // Every occurrence of the tag (case ignored).
  void Fill(Placeholder p, std::string_view value) {
    if (!Has(p)) return;
    text_ = ReplaceAllText(kPlaceholderTags[p], value, text_);
    Replaced(p, {value});
  }

 private:
  std::string& text_;
  std::uint64_t found_;
};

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

std::string ReplacePlaceholders(std::string text, std::string_view message, WebSession* session,
                                bool* fileTags) {
  const auto services = GetPageServices();
  auto value = [session](const char* name) { return [session, name] { return session->Value(name); }; };
  Placeholders tags(text);

  if (session) {
    tags.FillSession(kLageid, value("lageid"));
    tags.FillSession(kFilter, value("filter"));
  }

  tags.Fill(kVersion, services->version);
  if (tags.Has(kMeldung)) {
    const std::string html = MessageHtml(message);
    text = sqlctx::ReplaceInContext(text, "{MELDUNG}", html, message);
    tags.ReplacedInContext(kMeldung, html, message);
  }
  if (tags.Has(kDatum) || tags.Has(kUhrzeit)) {
    const std::tm now = clock::LocalTime(clock::Now());
    tags.Fill(kDatum, german::FormatDate(now));
    tags.Fill(kUhrzeit, german::FormatTime(now));
  }
  tags.Fill(kOrganisation, services->organisation);

  if (services->InsertCommandInfo) {
    std::string inserted = services->InsertCommandInfo(text, session);
    if (inserted != text) {
      text.swap(inserted);
      tags.Changed();
    }
  }

  if (session) {
    const std::string userlevel = session->Value("userlevel");
    tags.FillSession(kFunktion, value("funktion"));
    tags.FillSession(kBenutzer, value("benutzer"));
    tags.FillSession(kAdmin, [&] { return userlevel; });
    tags.FillSession(kSsid, [session] { return session->id(); });
    tags.FillSession(kUserlevel, [&] { return userlevel; });
    if (text::AsciiLower(userlevel) == "uhs") tags.FillSession(kUhsAnsicht, value("uhs_ansicht"));
  } else {
    tags.Fill(kFunktion, "");
    tags.Fill(kBenutzer, "Nicht angemeldet.");
    tags.Fill(kAdmin, "0");
    tags.Fill(kSsid, "0");
    tags.Fill(kUserlevel, "0");
  }

  tags.Fill(kHide, "{----HIDE##}");

  if (session && services->BuildStartBox && text.find("{START}") != std::string::npos) {
    text = ReplaceFirstExact(text, "{START}", services->BuildStartBox(session));
    tags.Changed();
  }

  if (session) {
    const std::string ortsfeld = session->Value("ortsfeld");
    if (!ortsfeld.empty()) {
      tags.FillSession(kOrt, value("ort"));
      tags.FillSession(kOrtsfeld, [&] { return ortsfeld; });
    }
  }
  if (fileTags) *fileTags = tags.Has(kFileTag);
  return text;
}

}  // namespace vek
