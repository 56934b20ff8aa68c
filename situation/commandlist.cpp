/*
 * Builds three pieces of HTML for the situation module: the rows of the message list, the badge
 * with the open count and the links in place of operation references. The list comes from two
 * queries on one connection: the page's messages, then the recipients in the ID range they span,
 * which Row matches to its message in memory. Database values pass through the escaping helpers
 * for text, attribute or script argument on their way into the markup. When the list fails, the
 * error is logged and the rows finished so far are returned.
 */
#include "situation/commandlist.h"

#include <exception>
#include <set>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pagetext.h"
#include "core/params.h"
#include "situation/lagewerte.h"

namespace vek {

namespace {

// One row of the recipients query. Makecommandlist fills it by position, so the order of the
// members must stay that of the columns in its SELECT.
struct Recipient {
  std::string status;
  std::string empfaenger;
  std::string typ;
  long long nachricht;
};

std::string Text(std::string_view value) { return HtmlEscape(value, false); }

// A value inside a double-quoted attribute that scripts read as a text.
std::string AttributeId(std::string_view value) { return HtmlEscape(JsStringEscape(value), false); }

// An argument of a script call in an attribute: a whole number as it is,
// anything else as a quoted text.
std::string ScriptArgument(const std::string& value) {
  if (lage::WholeNumber(value)) return value;
  // Escaped for the script string first and for the attribute second: the browser decodes the
  // attribute before the script engine reads the string, so the layers come off in the reverse
  // order.
  return HtmlEscape("'" + JsStringEscape(value) + "'", false);
}

// The leading blank and the closing semicolon let the result follow the width rule in the style of
// the first cell. A priority other than these three adds nothing.
std::string PriorityStyle(const std::string& vorrang) {
  if (vorrang == "S") return " background:#FAD3A9;";
  if (vorrang == "B") return " background:#FE5C5C;";
  if (vorrang == "A") return " background:#E1C4FF;";
  return {};
}

// The message text: escaped, cut at the first "###" (lines joined at CR LF)
// or with every line feed as a line break.
std::string MessageText(const std::string& inhalt) {
  // Escaping comes before the markup is added, or the line breaks and the bold mark would be
  // escaped too. A text "a###b" gives a and the bold [...]; what follows the marks is dropped. In
  // the cut form a line feed without a carriage return stays as it is.
  const std::string text = Text(inhalt);
  const std::size_t cut = text.find("###");
  if (cut != std::string::npos)
    return ReplaceAllExact(text.substr(0, cut), "\r\n", "<br>") + "<b> [...]</b>";
  return ReplaceAllExact(text, "\n", "<br>");
}

// Class of a recipient's span; empty for a pair without colour (no id).
std::string_view SpanClass(const Recipient& r) {
  // A type "E" recipient is coloured in each of the three states, a type "I" one only while
  // unread.
  if (r.typ == "E") {
    if (r.status == "Ungelesen") return "fg-white bg-red";
    if (r.status == "Gelesen") return "bg-yellow";
    if (r.status == "Erledigt") return "bg-green";
  } else if (r.typ == "I" && r.status == "Ungelesen") {
    return "fg-red";
  }
  return {};
}

// The views point at string literals, so the static objects in ButtonFor can be handed out by
// address for the whole run. word is the status the button sends, not the one the recipient has
// now.
struct OwnButton {
  std::string_view word;
  std::string_view cls;
  std::string_view label;
};

// Type "E" goes in two steps, from Ungelesen to Gelesen to Erledigt; type "I" goes from Ungelesen
// straight to Erledigt, though its label speaks of reading. Null means no button: no step is left,
// or the pair is not known.
const OwnButton* ButtonFor(const Recipient& r) {
  static const OwnButton kRead{"Gelesen", "button bg-darkRed bg-hover-red fg-white", "Als gelesen markieren"};
  static const OwnButton kDone{"Erledigt", "button bg-yellow bg-hover-amber", "Als erledigt markieren"};
  static const OwnButton kInfoRead{"Erledigt", "button bg-white fg-darkRed fg-hover-red",
                                   "Als gelesen markieren"};
  if (r.status == "Ungelesen" && r.typ == "E") return &kRead;
  if (r.status == "Gelesen" && r.typ == "E") return &kDone;
  if (r.status == "Ungelesen" && r.typ == "I") return &kInfoRead;
  return nullptr;
}

std::string ShowCall(const std::string& nummer) { return "showlageeintrag(" + ScriptArgument(nummer) + ")"; }

// Reads the message from the query's current record and does not move it; the caller steps on.
// recipients holds those of the whole page, so both loops below pick out their own by the message
// ID.
std::string Row(const Query& q, const std::vector<Recipient>& recipients, const std::string& funktion) {
  const long long id = q.Field("ID").AsInteger();
  const std::string ids = std::to_string(id);
  const std::string nummer = q.Field("NUMMER").AsString();
  const std::string show = ShowCall(nummer);

  std::string row = "<tr id=\"eintrag" + ids + "\">";
  row += "<td style=\"width: 70px;" + PriorityStyle(q.Field("VORRANG").AsString()) + "\">";
  row += "<a href=\"#\" class=\"fg-dark\" onclick=\"" + show + "\">" + Text(nummer) + "</a>";
  if (q.Field("ANLAGE").AsString() == "1") row += "<i class=\"mif-attachment m-1\"></i>";
  const std::string bezug = q.Field("BEZUG").AsString();
  if (!bezug.empty())
    row += "<br><small><a href=\"javascript:showauftrag(" + ScriptArgument(q.Field("ERSTBEZUG").AsString()) +
           ")\" class=\"fg-darkRed\"><i class=\"mif-chevron-right\"></i> " + Text(bezug) + "</a></small>";
  row += "</td>";

  row += "<td style=\"width: 90px;\"><small>" + Text(q.Field("ADD_TIME").AsString()) + "</small></td>";
  row += "<td style=\"width: 120px\">" + Text(q.Field("ADD_FUNKTION").AsString()) + "<br><small>" +
         Text(q.Field("ADD_USER").AsString()) + "</small></td>";

  row += "<td><b><a href=\"#\" class=\"fg-dark\" onclick=\"" + show + "\">" + Text(q.Field("BETREFF").AsString()) +
         "</a></b><button class=\"place-right button\" onclick=\"" + show + "\">...</button><br>";
  const std::string von = q.Field("VON").AsString();
  const std::string an = q.Field("AN").AsString();
  const std::string art = q.Field("ART").AsString();
  if (!von.empty() || !an.empty() || !art.empty()) {
    row += "<i>";
    if (!von.empty()) row += "von: " + Text(von);
    if (!an.empty()) row += " an: " + Text(an);
    if (!art.empty()) row += " über: " + Text(art);
    row += "</i><br>";
  }
  row += MessageText(q.Field("INHALT").AsString());
  // The button is for the session's own function. Its first recipient row decides: the break comes
  // even when ButtonFor gives none, so a function listed twice for a message gets one button at
  // most. As the query sorts by TYP, a row of type "E" comes before one of type "I".
  for (const Recipient& r : recipients) {
    if (r.nachricht != id || r.empfaenger != funktion) continue;
    if (const OwnButton* b = ButtonFor(r))
      row += "<br><button id=\"" + AttributeId("B" + ids + funktion) + "\" class=\"" + std::string(b->cls) +
             "\" onclick=\"setnrstat('" + std::string(b->word) + "','" + ids + "')\">" + std::string(b->label) +
             "</button>";
    break;
  }
  row += "</td>";

  row += "<td style=\"width:20%\">";
  for (const Recipient& r : recipients) {
    if (r.nachricht != id) continue;
    const std::string_view cls = SpanClass(r);
    row += "<span";
    if (!cls.empty())
      row += " class=\"" + std::string(cls) + "\" id=\"" + AttributeId("I" + ids + r.empfaenger) + "\"";
    row += " style=\"line-height: 26px\">&nbsp;" + Text(r.empfaenger) + " </span>&nbsp;";
  }
  row += "</td></tr>\r\n";
  return row;
}

}  // namespace

std::string Makecommandlist(WebSession* session, const std::string& params, DbPool* pool) {
  std::string out;
  try {
    const auto lage = lage::SessionSituation(session);
    if (!lage) return out;
    const std::string skipText = GetParam("skip", params);
    const auto skip = skipText.empty() ? std::optional<long long>(0) : lage::WholeNumber(skipText);
    // Raised here and caught below, so the caller gets an empty text and the log the reason.
    if (!skip || *skip < 0) throw DbError("'" + skipText + "' ist kein gültiger Wert für skip");

    auto con = NewConnection(pool);
    // The page's message numbers first, from the situation's index alone,
    // then only their rows: a page far back skips the numbers of the
    // messages before it, not their whole rows.
    auto page = OpenQuery(*con,
                          "SELECT N.ID, N.NUMMER, N.VORRANG, N.ANLAGE, N.BEZUG, N.ERSTBEZUG, N.ADD_TIME, "
                          "N.ADD_FUNKTION, N.ADD_USER, N.BETREFF, N.VON, N.AN, N.ART, N.INHALT FROM LF_NACHRICHTEN N "
                          "JOIN (SELECT ID FROM LF_NACHRICHTEN WHERE LAGE =:param1 ORDER BY ID DESC "
                          "LIMIT :param2 OFFSET :param3) P ON P.ID = N.ID ORDER BY N.ID DESC",
                          {DbValue(*lage), DbValue(kCommandListPage), DbValue(*skip)});
    if (page->Eof()) return out;
    // The page comes with the highest ID first: IDs 90, 87 and 85 give the range 85 to 90. IDs in
    // between that belong to another situation are kept out by the LAGE condition of the
    // recipients query.
    long long lowest = 0, highest = 0;
    for (bool first = true; !page->Eof(); page->Next(), first = false) {
      const long long id = page->Field("ID").AsInteger();
      if (first) highest = id;
      lowest = id;
    }
    std::vector<Recipient> recipients;
    auto q = OpenQuery(*con,
                       "SELECT STATUS, EMPFAENGER, TYP, NACHRICHT FROM LF_NACHRICHTEN_EMPF WHERE NACHRICHT "
                       "BETWEEN :param1 AND :param2 AND LAGE =:param3 ORDER BY TYP, ID",
                       {DbValue(lowest), DbValue(highest), DbValue(*lage)});
    for (; !q->Eof(); q->Next())
      recipients.push_back({q->Field(0).AsString(), q->Field(1).AsString(), q->Field(2).AsString(),
                            q->Field(3).AsInteger()});

    const std::string funktion = session->Value("funktion");
    // The loop for the ID range has run to the end of the result, so it is rewound before the rows
    // are written.
    for (page->First(); !page->Eof(); page->Next()) out += Row(*page, recipients, funktion);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Makecommandlist: ") + e.what());
  }
  return out;
}

std::string MakeCommandInfo(WebSession* session, DbPool* pool) {
  if (!session) return "&nbsp;";
  // A lageid that is not a whole number is bound as the text it is, so the query runs in both
  // cases.
  const auto lage = lage::WholeNumber(session->Value("lageid"));
  const std::string count = GetSQLFieldByParams(
      "SELECT COUNT(ID) FROM LF_NACHRICHTEN_EMPF WHERE LAGE =:param1 AND EMPFAENGER =:param2 AND "
      "STATUS <> 'Erledigt'",
      {lage ? DbValue(*lage) : DbValue(session->Value("lageid")), DbValue(session->Value("funktion"))}, pool);
  if (count == "0") return "&nbsp;";
  return "<a href=\"service.html?showlagesite=command&seite=1&records=25\" class=\"bg-dark-hover bg-darkRed "
         "fg-white\">" +
         Text(count) + " <i class=\"mif-mail\"></i></a>";
}

namespace {

constexpr std::string_view kRef = "Einsatz #";
// A longer run is cut here: of "Einsatz #12345678901" the first ten digits become the link and the
// last 1 follows it as plain text.
constexpr std::size_t kMaxDigits = 10;
constexpr std::size_t kMaxNumbers = 51;

// The operation number of a reference: the digits among the ten characters
// after "Einsatz #", from the first on.
std::string_view ReferenceNumber(std::string_view text, std::size_t pos) {
  // pos may be at most the length of the text, or substr throws. Both callers pass the place right
  // behind a match, which keeps to that; a reference at the very end gives an empty number.
  std::size_t end = pos;
  while (end < text.size() && end - pos < kMaxDigits && text[end] >= '0' && text[end] <= '9') ++end;
  return text.substr(pos, end - pos);
}

bool IsRefAt(std::string_view text, std::size_t at) {
  // at must lie within the text: beyond its end the unsigned subtraction would wrap and the check
  // would pass.
  if (text.size() - at < kRef.size()) return false;
  // Setting the bit 0x20 folds the case of ASCII letters: E (0x45) and e (0x65) both become 0x65.
  // The blank and the # of kRef have the bit already.
  for (std::size_t i = 0; i < kRef.size(); ++i)
    if ((text[at + i] | 0x20) != (kRef[i] | 0x20)) return false;
  return true;
}

}  // namespace

// Goes over the text twice, first to collect the numbers, then to replace. In "Einsatz #12,
// EINSATZ #12" both become links, as the first one names 12 in exact case; "EINSATZ #12" alone
// stays plain.
std::string LinkEinsatzRefs(const std::string& text) {
  // The numbers named by a reference in exact case, the first 51 of them.
  std::set<std::string_view> numbers;
  // The set counts different numbers, so repeats of one do not use up the limit. Its views point
  // into text, which must stay unchanged until the second pass is done.
  for (std::size_t at = text.find(kRef); at != std::string::npos && numbers.size() < kMaxNumbers;
       at = text.find(kRef, at + kRef.size())) {
    const std::string_view n = ReferenceNumber(text, at + kRef.size());
    if (!n.empty()) numbers.insert(n);
  }
  if (numbers.empty()) return text;
  // One pass: every reference to one of them, in any case, becomes a link.
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((text[at] != 'E' && text[at] != 'e') || !IsRefAt(text, at)) continue;
    const std::string_view n = ReferenceNumber(text, at + kRef.size());
    // Numbers are compared as text: 012 and 12 are two different ones.
    if (n.empty() || !numbers.count(n)) continue;
    out.append(text, from, at - from);
    out += "<a href=\"service.html?showsite=einsatz&einsatznummer=";
    out += n;
    out += "\" class=\"fg-darkRed\">Einsatz ";
    out += n;
    out += "</a>";
    // The copying goes on behind the digits. at is set one lower because the loop adds one: a
    // reference at 0 with the number 12 gives from 11 and at 10.
    from = at + kRef.size() + n.size();
    at = from - 1;
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace vek
