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
// tags of the next step and the openers of query text, where values are
// written for their SQL context.
enum Placeholder { kLageid, kFilter, kVersion, kMeldung, kDatum, kUhrzeit, kOrganisation, kFunktion, kBenutzer,
                   kAdmin, kSsid, kUserlevel, kUhsAnsicht, kHide, kOrt, kOrtsfeld, kFileTag, kSql, kInnerSql,
                   kSqlNavigation, kPlaceholders };
constexpr std::string_view kPlaceholderTags[kPlaceholders] = {
    "{LAGEID}", "{FILTER}", "{VERSION}", "{MELDUNG}", "{DATUM}", "{UHRZEIT}", "{ORGANISATION}", "{FUNKTION}",
    "{BENUTZER}", "{ADMIN}", "{SSID}", "{USERLEVEL}", "{UHS_ANSICHT}", "{HIDE}", "{ORT}", "{ORTSFELD}",
    "{file\"", "{sql}", "{innersql}", "{sqlnavigation}"};
const text::TagScan kPlaceholderScan{{kPlaceholderTags[0]},  {kPlaceholderTags[1]},  {kPlaceholderTags[2]},
                                     {kPlaceholderTags[3]},  {kPlaceholderTags[4]},  {kPlaceholderTags[5]},
                                     {kPlaceholderTags[6]},  {kPlaceholderTags[7]},  {kPlaceholderTags[8]},
                                     {kPlaceholderTags[9]},  {kPlaceholderTags[10]}, {kPlaceholderTags[11]},
                                     {kPlaceholderTags[12]}, {kPlaceholderTags[13]}, {kPlaceholderTags[14]},
                                     {kPlaceholderTags[15]}, {kPlaceholderTags[16]}, {kPlaceholderTags[17]},
                                     {kPlaceholderTags[18]}, {kPlaceholderTags[19]}};
constexpr std::uint64_t kQueryOpeners =
    std::uint64_t{1} << kSql | std::uint64_t{1} << kInnerSql | std::uint64_t{1} << kSqlNavigation;
// The tags of the replacements after p's (the enumeration is their order)
// and the openers of query text, which decide how later values are written.
constexpr std::uint64_t Later(Placeholder p) {
  return ((std::uint64_t{1} << kFileTag) - 1 & ~std::uint64_t{0} << (p + 1)) | kQueryOpeners;
}

// The replacements are made in the order of the passes, each in what the
// ones before left. A value that can make none of the later tags (by the
// tags' bytes) changes nothing a later replacement looks for, so such values
// wait and are put in together in one walk over the text (a tag of an
// earlier replacement one of them makes stays, as it would); the walk comes
// before anything that reads the text, and before a value that may make a
// later tag.
class Placeholders {
 public:
  explicit Placeholders(std::string& text) : text_(text), found_(kPlaceholderScan.Scan(text)) {}
  bool Has(Placeholder p) const { return (found_ & (std::uint64_t{1} << p)) != 0; }
  // The text was changed: what it holds now.
  void Changed() { found_ = kPlaceholderScan.Scan(text_); }
  // The text as the replacements so far make it.
  std::string& Text() {
    PutWaiting();
    return text_;
  }

  // A session value: HTML-escaped in the page, written for its SQL context
  // inside query text. The value is only asked for when the tag is there.
  template <typename Value>
  void FillSession(Placeholder p, Value value) {
    if (!Has(p)) return;
    const std::string raw = value();
    FillInContext(p, NoFieldNames(HtmlEscape(raw, false)), raw);
  }
  // The same for a value given in both forms.
  void FillInContext(Placeholder p, std::string html, std::string_view raw) {
    // (without query text the page form stands everywhere)
    if ((found_ & kQueryOpeners) == 0 && Waits(p, html)) return Wait(p, std::move(html));
    std::string& text = Text();
    text = sqlctx::ReplaceInContext(text, kPlaceholderTags[p], html, raw);
    if (kPlaceholderScan.MayForm(html) != 0) return Changed();
    Replaced(p, {sqlctx::LiteralValue(raw), sqlctx::CodeValue(raw)});
  }
  // Every occurrence of the tag (case ignored).
  void Fill(Placeholder p, std::string_view value) {
    if (!Has(p)) return;
    if (Waits(p, value)) return Wait(p, std::string(value));
    std::string& text = Text();
    text = ReplaceAllText(kPlaceholderTags[p], value, text);
    Changed();
  }

 private:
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
  // Whether p's value may wait; what it may make is looked for after the walk.
  bool Waits(Placeholder p, std::string_view value) {
    const std::uint64_t may = kPlaceholderScan.MayForm(value);
    if ((may & Later(p)) != 0) return false;
    lookAgain_ = lookAgain_ || may != 0;
    return true;
  }
  void Wait(Placeholder p, std::string value) {
    waiting_[p] = std::move(value);
    waitingTags_ |= std::uint64_t{1} << p;
    found_ &= ~(std::uint64_t{1} << p);
  }
  // The waiting values put in, in one walk: the tags begin with "{" and
  // hold no other brace, so no two places overlap and each place is one
  // tag's.
  void PutWaiting() {
    if (waitingTags_ == 0) return;
    const std::uint64_t waiting = waitingTags_;
    waitingTags_ = 0;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text_.find('{'); at != std::string::npos; at = text_.find('{', at + 1)) {
      const std::string_view rest = std::string_view(text_).substr(at);
      // (only the tags whose second letter stands there are compared)
      if (rest.size() < 2) break;
      const char second = text::AsciiUpperChar(rest[1]);
      std::uint64_t candidates = 0;
      for (std::uint64_t left = waiting; left != 0; left &= left - 1) {
        const int p = __builtin_ctzll(left);
        if (text::AsciiUpperChar(kPlaceholderTags[p][1]) == second) candidates |= std::uint64_t{1} << p;
      }
      for (std::uint64_t left = candidates; left != 0; left &= left - 1) {
        const int p = __builtin_ctzll(left);
        const std::string_view tag = kPlaceholderTags[p];
        if (rest.size() < tag.size() || !text::SameTextAscii(rest.substr(0, tag.size()), tag)) continue;
        if (out.empty()) out.reserve(text_.size() + 64);
        out.append(text_, from, at - from);
        out += waiting_[p];
        from = at + tag.size();
        at = from - 1;
        break;
      }
    }
    if (from != 0) {
      out.append(text_, from, std::string::npos);
      text_.swap(out);
    }
    if (lookAgain_) Changed();
    lookAgain_ = false;
  }

  std::string& text_;
  std::uint64_t found_;
  std::string waiting_[kPlaceholders];
  std::uint64_t waitingTags_ = 0;
  bool lookAgain_ = false;  // a waiting value may make an earlier tag or a file tag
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
  if (tags.Has(kMeldung)) tags.FillInContext(kMeldung, MessageHtml(message), message);
  if (tags.Has(kDatum) || tags.Has(kUhrzeit)) {
    const std::tm now = clock::LocalTime(clock::Now());
    tags.Fill(kDatum, german::FormatDate(now));
    tags.Fill(kUhrzeit, german::FormatTime(now));
  }
  tags.Fill(kOrganisation, services->organisation);

  if (services->InsertCommandInfo) {
    std::string& current = tags.Text();
    std::string inserted = services->InsertCommandInfo(current, session);
    if (inserted != current) {
      current.swap(inserted);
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

  if (session && services->BuildStartBox && tags.Text().find("{START}") != std::string::npos) {
    std::string& current = tags.Text();
    current = ReplaceFirstExact(current, "{START}", services->BuildStartBox(session));
    tags.Changed();
  }

  if (session) {
    const std::string ortsfeld = session->Value("ortsfeld");
    if (!ortsfeld.empty()) {
      tags.FillSession(kOrt, value("ort"));
      tags.FillSession(kOrtsfeld, [&] { return ortsfeld; });
    }
  }
  tags.Text();
  if (fileTags) *fileTags = tags.Has(kFileTag);
  return text;
}

}  // namespace vek
