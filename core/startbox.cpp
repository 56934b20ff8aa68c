/*
 * Builds the parts of the start page that depend on the session: the message count with its reload
 * script, the box for the user's current work, the include name and card reader button, and the
 * daily reader token. The functions work on text and return a new string. BuildStartBox returns
 * template text whose {sql} blocks still have to be expanded, so its output must pass through
 * SQL2HTML before it is shown. Numbers placed directly in that query text are first checked by
 * IsWholeNumber.
 */
#include "core/startbox.h"

#include <openssl/evp.h>

#include <cctype>
#include <ctime>
#include <exception>

#include "core/db_helpers.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pagetext.h"

namespace vek {

namespace {

// Has to match the page text character for character, or no badge is inserted. The marker is
// written back in front of the badge, so {BENUTZER} remains in the text for its own replacement.
constexpr std::string_view kUserMarker =
    "<i class=\"icon-user-3 fg-white on-left on-right\"></i>{BENUTZER}</span>";
constexpr std::string_view kListMarker = "<!--Commandinfo-->";
// Runs every 45 seconds. The name passed to loaddiv is the id of the elements that
// InsertCommandInfo adds, so the two must change together.
constexpr std::string_view kReloadScript =
    "<script src=\"js/elw.js\"></script> <script>var eminterval=setInterval(function(){"
    "loaddiv('commandinfo','commandinfo')},45000);</script>";
constexpr std::string_view kBadgeLink = "service.html?showlagesite=command&seite=1&records=25";

// Accepts an optional minus and digits, at most 18 characters in all. That fits a 64-bit integer,
// so std::stoll in NumberOrText cannot overflow. The check also lets BuildStartBox join the text
// into SQL and links, since nothing but digits and a leading minus gets through.
bool IsWholeNumber(std::string_view s) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return s.size() <= 18;
}

// Binds a numeric id as a number; anything else, including empty text, is bound as a string.
DbValue NumberOrText(const std::string& s) {
  if (IsWholeNumber(s)) return DbValue(std::stoll(s));
  return DbValue(s);
}

}  // namespace

std::string InsertCommandInfo(const std::string& text, WebSession* session, DbPool* pool) {
  if (!session) return text;
  const std::string lageid = session->Value("lageid");
  // "-1" stands for no chosen Lage here, as in BuildStartBox, so the text goes back unchanged and
  // no query runs.
  if (lageid == "-1") return text;
  std::string result = text;
  try {
    const bool userMarker = result.find(kUserMarker) != std::string::npos;
    const bool listMarker = result.find(kListMarker) != std::string::npos;
    // Pages without either marker are left before the database is asked.
    if (!userMarker && !listMarker) return result;
    // A database failure gives an empty count: the link without a number.
    const std::string count = GetSQLFieldByParams(
        "SELECT COUNT(*) FROM LF_NACHRICHTEN_EMPF WHERE LAGE = :param1 AND EMPFAENGER = :param2 "
        "AND (STATUS IS NULL OR STATUS <> 'Erledigt')",
        {NumberOrText(lageid), DbValue(session->Value("funktion"))}, pool);
    if (userMarker) {
      result = ReplaceFirstText(result, "</head>", "</head>\r\n" + std::string(kReloadScript));
      std::string badge = std::string(kUserMarker) +
                          "\r\n <span class=\"element-divider place-right\"></span>"
                          "<div id=\"commandinfo\">\r\n";
      // Both branches close the div opened above. With a count of "0" it stays in the page without
      // a link, so the element with the id commandinfo still exists when the reload script runs.
      if (count != "0") {
        badge += " <a href=\"" + std::string(kBadgeLink) +
                 "\" class=\"element place-right input-element no-tablet no-tablet-portrait "
                 "no-phone bg-darkRed bg-hover-red\">" +
                 count + " <i class=\"mif-mail\"></i></a></div>";
      } else {
        badge += " </div>";
      }
      result = ReplaceFirstText(result, kUserMarker, badge);
    }
    if (listMarker) {
      result = ReplaceFirstText(result, "</head>", std::string(kReloadScript) + "</head>");
      // As with the badge, a zero count leaves an empty list item that keeps the id.
      const std::string item =
          count != "0" ? "<li id=\"commandinfo\"><a href=\"" + std::string(kBadgeLink) +
                             "\" class=\"bg-dark-hover bg-darkRed fg-white\">" + count +
                             " <i class=\"mif-mail\"></i></a></li>"
                       : std::string("<li id=\"commandinfo\"></li>");
      result = ReplaceFirstText(result, kListMarker, item);
    }
  } catch (const std::exception&) {
    // The changes made so far stay.
  }
  return result;
}

// Tries the cases in a fixed order and returns at the first that fits: the Einsatz of the
// session's rufname, an open Abschnitt for its funktion, the chosen Lage, then a fixed text. A
// lookup result that is not a whole number, such as empty text, leads on to the next case.
std::string BuildStartBox(WebSession* session, std::string_view mapSearch, DbPool* pool) {
  if (!session) return {};
  const std::string rufname = session->Value("rufname");
  const std::string funktion = session->Value("funktion");
  const std::string lageid = session->Value("lageid");
  std::string nummer;
  if (!rufname.empty()) {
    nummer = GetSQLFieldByParams(
        "SELECT EINSATZNUMMER FROM EINSATZMITTEL WHERE RUFNAME = :param1 LIMIT 1",
        {DbValue(rufname)}, pool);
  }
  // This check both selects the case and guards the three places below where nummer is written
  // into the query and the links.
  if (IsWholeNumber(nummer)) {
    // The map button opens the search as a plain link in a new window, so
    // no address text is ever read as script.
    return "<script type=\"text/javascript\">\tfunction goToUrlExt(url) { "
           "\t\twindow.open(encodeURI(url));\t} </script>"
           "<h5 class=\"m-0 mt-2\">Ihr Einsatz</h5>"
           "{sql}SELECT STICHWORT_KLARTEXT, MELDUNG, ORT, ORTSTEIL, STRASSE, HAUSNUMMER, "
           "OBJEKTNAME FROM EINSAETZE WHERE EINSATZNUMMER = " +
           nummer +
           " LIMIT 1|<p>%STICHWORT_KLARTEXT% - %MELDUNG%</br>"
           "%STRASSE% %HAUSNUMMER%, %ORTSTEIL%</p>"
           "<p><a href=\"service.html?showsite=einsatzinfo&einsatznummer=" +
           nummer +
           "\" class=\"button bg-darkRed bg-dark-hover fg-white mr-2\">Einsatzinfos anzeigen</a>"
           "<a href=\"service.html?showsite=elweinsatz&einsatznummer=" +
           nummer +
           "\" class=\"button bg-darkRed bg-dark-hover fg-white mr-2\">ELW-Modul</a>"
           "<a class=\"button bg-darkRed bg-dark-hover fg-white\" target=\"_blank\" "
           "rel=\"noopener\" href=\"" +
           HtmlEscape(mapSearch, false) +
           "?q=%STRASSE% %HAUSNUMMER%,%ORT% %ORTSTEIL%\"><i class=\"mif-flag\"></i></a></p>"
           "{/sql}";
  }
  const std::string abschnitt = GetSQLFieldByParams(
      "SELECT ID FROM ABSCHNITTSVERWALTUNG WHERE CLOSE_TIME IS NULL AND VEKWEB_FUNKTION = :param1 "
      "LIMIT 1",
      {DbValue(funktion)}, pool);
  // An empty funktion never selects this box, whatever the lookup returned.
  if (!funktion.empty() && IsWholeNumber(abschnitt)) {
    // The first bar after {sql} ends the query, so the later one between %AL_RUFNAME% and
    // %AL_KANAL% is plain row text. The nested query serves as an existence test: its row template
    // uses no fields, and LIMIT 1 keeps the button from appearing more than once.
    return "<h5 class=\"m-0 mt-2\">Ihr Abschnitt</h5><p>Für Sie wurde ein Abschnitt zur "
           "Bearbeitung freigegeben.<br>{sql}SELECT * FROM  ABSCHNITTSVERWALTUNG WHERE ID=" +
           abschnitt +
           " LIMIT 1|%BEZEICHNUNG% (%AL_RUFNAME% | %AL_KANAL%)</p>"
           "<p><a href=\"service.html?showsite=as_einsatzliste\" class=\"button bg-darkRed "
           "bg-dark-hover fg-white mr-2\">Zur Einsatzbearbeitung</a>&nbsp;"
           "{innersql}SELECT EINSATZNUMMER FROM EINSAETZE WHERE ABSCHNITT_ID = " +
           abschnitt +
           " AND STATUS='Unwetter' LIMIT 1|<a href=\"service.html?showsite=as_unwetterliste\" "
           "class=\"button bg-darkRed bg-dark-hover fg-white mr-2\">Unwettereinsätze "
           "sichten</a>{/innersql}</p>{/sql}";
  }
  // "-1" passes IsWholeNumber, so it has to be excluded separately.
  if (lageid != "-1" && IsWholeNumber(lageid)) {
    return "<h5 class=\"m-0 mt-8\">Ihre Lage</h5>{sql}SELECT * FROM LF_LAGEN WHERE ID = " +
           lageid +
           "|<p>%NAME% - %ORT%</p><p><a href=\"service.html?showlagesite=command&records=25&"
           "seite=1\" class=\"button bg-darkRed bg-dark-hover fg-white\">Lageführung "
           "öffnen</a></p>{/sql}";
  }
  return "<h5 class=\"m-0 mt-8\">Keine Lage aktiv</h5>"
         "<p>Aktuell wurde von Ihnen keine Lage ausgewählt.</p>"
         "<p><a href=\"service.html?showlagesite=lageselect\" class=\"button bg-darkRed "
         "bg-dark-hover fg-white\">Zur Lageführung</a></p>";
}

std::string replaceuhs(const std::string& text, WebSession* session, bool doreadcard,
                       std::string_view cardReaderToken) {
  std::string result = text;
  try {
    const bool uhs = session && !session->Value("uhs_ansicht").empty();
    // ReplaceAllText takes the text as its last argument, while ReplaceFirstText takes it first. A
    // null session gives "listeuhs", the same as an empty uhs_ansicht.
    result = ReplaceAllText("{UHS_INCLUDE}", uhs ? "uhs_belegung" : "listeuhs", result);
    // When doreadcard is false the marker stays in the page, where it is an HTML comment and shows
    // nothing.
    if (doreadcard) {
      result = ReplaceFirstText(
          result, "<!--{CARDREADER}-->",
          "<a href=\"#\" onclick=\"readcard('" + HtmlEscape(cardReaderToken, false) +
              "')\" class=\"shortcut bg-darkGray-hover fg-white  mt-2 mb-2 ml-8\" "
              "style=\"background: #4E4E4E\">\r\n"
              "\t\t\t\t\t<span class=\"caption  mb-2\"><small>Karte lesen</small></span>\r\n"
              "\t\t\t\t\t<span class=\"mif-credit-card icon\"></span>\r\n</a>");
    }
  } catch (const std::exception& e) {
    // An exception is logged and not passed on; the caller gets the text with the replacements
    // finished so far.
    addlogsync(std::string("Fehler bei replaceuhs: ") + e.what());
  }
  return result;
}

// Joins the three parts without separators and returns their MD5 as 32 lowercase hex digits, or an
// empty string if the digest fails. Equal parts give an equal token, so whoever compares tokens
// must use the same order and date format.
std::string CardReaderTokenFor(std::string_view prefix, std::string_view date,
                               std::string_view suffix) {
  const std::string input = std::string(prefix) + std::string(date) + std::string(suffix);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: a byte 0x3F becomes "3f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string CardReaderToken(std::string_view prefix, std::string_view suffix) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  // Day, month and four-digit year in local time, eight characters plus the closing zero. The
  // token therefore changes at local midnight and depends on the server's time zone.
  std::strftime(date, sizeof date, "%d%m%Y", &local);
  return CardReaderTokenFor(prefix, date, suffix);
}

}  // namespace vek
