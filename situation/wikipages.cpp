/*
 * Shows, edits and stores wiki pages kept as rows of wiki_eintraege and found by category and page
 * name. To show a page, its text goes with the buttons into the master template, and the whole
 * then passes through IncludeEntries and FormatWiki. The edit form takes the other order: the
 * frame is formatted first and the stored text is put in afterwards, escaped and still raw. Saving
 * checks the level and the change file's path before it touches the database, then inserts,
 * updates or deletes the row and ends by showing the resulting page. Level and user name come from
 * the session, which may be null.
 */
#include "situation/wikipages.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <system_error>

#include "core/db_helpers.h"
#include "core/htmlescape.h"
#include "core/pageproducer.h"
#include "core/pagetext.h"
#include "core/params.h"
#include "core/postredirect.h"
#include "core/webcontext.h"
#include "core/wikifile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "situation/wikimarkup.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

// Only the column side is lowered here, so the caller has to bind both values in lower case
// already.
constexpr std::string_view kPageTextSql =
    "SELECT WIKI FROM wiki_eintraege  WHERE LOWER(KATEGORIE) = :param1 AND LOWER(BEZEICHNUNG) = "
    ":param2 LIMIT 1";
constexpr std::string_view kDefaultAddress = "start:index";

// ShowWiki does not fill {wiki} itself; the page goes on to FormatWiki together with its address.
constexpr std::string_view kEditButton =
    "<a href=\"service.html?wikiedit={wiki}\" class=\"button link place-right fg-darkGray "
    "fg-hover-darkRed d-none-print\"><i class=\"mif-pencil\"></i> Bearbeiten</a>";
constexpr std::string_view kPrintButtonWithEdit =
    " <a href=\"javascript:window.print();\" class=\" button link place-right fg-darkGray "
    "fg-hover-darkRed d-none-print\"><i class=\"mif-printer\"></i> Drucken</a>";
constexpr std::string_view kPrintButton =
    " <a href=\"javascript:window.print();\" class=\" button place-right fg-darkGray "
    "fg-hover-darkRed d-none-print\"><i class=\"mif-printer\"></i> Drucken</a>";

// Without a session the value is empty. An empty level sorts below "4" as text, so such a request
// gets no edit button and cannot save.
std::string SessionValue(WebSession* session, std::string_view name) {
  return session ? session->Value(name) : std::string();
}

// Category and page of an address, as given.
std::pair<std::string, std::string> SplitAddress(std::string_view address) {
  // Callers check for a colon first: without one, colon + 1 wraps to 0 and both halves would be
  // the whole address. Only the first colon divides, so "a:b:c" gives "a" and "b:c".
  const std::size_t colon = address.find(':');
  return {std::string(address.substr(0, colon)), std::string(address.substr(colon + 1))};
}

DbPool* Pool() { return CurrentWebContext().pool; }

// The raw text of the content field: what stands between the two markers of
// the parameter text, line breaks included (a value read with GetParam
// would end at its first line).
std::string PostedContent(std::string_view params) {
  constexpr std::string_view kContent = "wiki_fieldCONTENT=";
  constexpr std::string_view kSynonyms = "wiki_fieldSYNONYME=";
  const std::size_t start = params.find(kContent);
  const std::size_t end = params.find(kSynonyms);
  if (start == std::string_view::npos || end == std::string_view::npos) return "";
  const std::size_t from = start + kContent.size();
  // Keeps end - from from wrapping below zero when the synonyms marker stands before the content.
  // With the content marker at 30, its 18 characters put from at 48, and an end of 60 yields 12
  // bytes.
  if (end < from) return "";
  return std::string(params.substr(from, end - from));
}

std::string TwoDigits(int v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", v);
  return buffer;
}

// The stored text, one line per line of the text, each ended by CR LF, in
// Windows-1252. Failures are the caller's to ignore.
void WriteChangeFile(const fs::path& file, std::string_view content) {
  // Throws when the folders cannot be made, while a file that does not open is passed over
  // silently two lines below.
  fs::create_directories(file.parent_path());
  // Binary mode writes the CR LF pairs exactly as they were joined, and trunc replaces a file of
  // the same name.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << text::Utf8ToCp1252(JoinLinesCrLf(content));
}

// Inside the wiki folder: the canonical path begins with the canonical
// folder and a separator.
bool InsideWikiFolder(const fs::path& file, const fs::path& wiki) {
  std::error_code ec;
  // Resolves ".." and symbolic links, and accepts a path whose last parts do not exist yet, as is
  // usual for a new change file.
  const fs::path canonicalFile = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const fs::path canonicalWiki = fs::weakly_canonical(wiki, ec);
  if (ec) return false;
  // The separator keeps a sibling folder with the same beginning out: for the folder "/w", the
  // file "/w2/x" starts with "/w2" and not with "/w/".
  const std::string folder = canonicalWiki.string() + "/";
  return canonicalFile.string().compare(0, folder.size(), folder) == 0;
}

}  // namespace

bool HasForbiddenFileNameChars(std::string_view name) {
  for (char c : name) {
    // The cast matters where char is signed: the bytes of an umlaut in UTF-8 would be negative and
    // count as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return true;
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return true;
  }
  return false;
}

fs::path ChangeFilePath(const fs::path& wikiFolder, std::string_view category,
                        std::string_view page, std::string_view user, const std::tm& t) {
  // tm counts years from 1900 and months from 0, so tm_mon 2 at 7:09 gives month "03" and ends in
  // "07_09". The stamp stops at the minute: a second save of the same page by the same user within
  // that minute gets the same file name.
  const std::string stamp = std::to_string(t.tm_year + 1900) + "_" + TwoDigits(t.tm_mon + 1) +
                            "_" + TwoDigits(t.tm_mday) + "_" + TwoDigits(t.tm_hour) + "_" +
                            TwoDigits(t.tm_min);
  return fs::path(wikiFolder.string() + "/" + paths::ToLinux(category) + "/changes/" +
                  paths::ToLinux(std::string(page) + stamp + "_" + std::string(user) + ".txt"));
}

std::string LoadWikiMaster() {
  try {
    return ReadTemplate("html\\wiki\\wiki.htm", CurrentWebContext().ProgramFolder());
  } catch (const std::exception&) {
    // This text holds no {content}, so the replacements in ShowWiki and EditWiki find no place for
    // the page or the form, and the message stands in its stead.
    return "Mastertemplate nicht vorhanden.";
  }
}

void ShowWiki(http::HttpRequest& request, http::HttpResponse& response, WebSession* session,
              const std::optional<std::string>& given) {
  try {
    // An address handed over by the caller wins even when it is empty; it then becomes the start
    // page without a look at the request.
    std::string address = given ? *given : GetParam("wiki", request);
    if (address.empty()) address = kDefaultAddress;
    std::string buttons;
    // Addresses containing "start:navigation", in any letter case, get no buttons at all.
    if (text::AsciiLower(address).find("start:navigation") == std::string::npos) {
      // The level compares as text: "4" to "9" pass, "10" does not.
      if (SessionValue(session, "stufe") > "3")
        buttons = std::string(kEditButton) + std::string(kPrintButtonWithEdit);
      else
        buttons = kPrintButton;
    }
    if (address.find(':') == std::string::npos) {
      response.SetText("Fehlerhafte Angabe des Seitennamens");
      return;
    }
    const auto [category, page] = SplitAddress(address);
    DbPool* pool = Pool();
    std::string pageText = GetSQLFieldByParams(
        kPageTextSql, {text::AsciiLower(category), text::AsciiLower(page)}, pool);
    // A row with an empty text is treated like a missing row. The address comes from the request
    // and lands inside an href, hence the escaping.
    if (pageText.empty())
      pageText =
          "<h2>Seite nicht vorhanden</h2><p class=\"mt-2 mb-10\">Diese Seite ist noch nicht "
          "vorhanden. <a href=\"service.html?wikiedit=" +
          WikiValueEscape(address) +
          "\" class=\"button bg-darkRed fg-white bg-hover-red\">Seite erstellen</a></p>";
    // ReplaceAllText takes the placeholder, the new text and then the text to work on, while
    // ReplaceFirstText starts with the text to work on.
    std::string result = ReplaceAllText("{content}", buttons + pageText, LoadWikiMaster());
    // Entries are included before formatting, so that what they bring in passes through FormatWiki
    // as well.
    result = IncludeEntries(result, pool);
    response.SetText(FormatWiki(result, address, session, pool));
  } catch (const std::exception& e) {
    response.SetText("Fehler beim Erstellen der Wiki-Seite: " + HtmlEscape(e.what(), false));
  }
}

void EditWiki(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::string address = GetParam("wikiedit", request);
  if (address.find(':') == std::string::npos) {
    response.SetText("Fehlerhafter Seitenname (" + HtmlEscape(address, false) + ")");
    return;
  }
  const WebContext context = CurrentWebContext();
  // Formatting has to happen before the form and the stored text go in; later it would turn the
  // markup the user wants to edit into HTML.
  std::string frame = FormatWiki(IncludeEntries(LoadWikiMaster(), context.pool), address, session,
                                 context.pool);
  // This uses up the master's {content}. The form brings a {content} of its own, which the next
  // ReplaceFirstText fills with the page text.
  frame = ReplaceFirstText(frame, "{content}",
                           ReadTemplate("html\\wiki\\edit_wiki.htm", context.ProgramFolder()));
  const auto [category, page] = SplitAddress(address);
  const std::string lowerCategory = text::AsciiLower(category);
  const std::string lowerPage = text::AsciiLower(page);

  std::string wiki, synonyms, lastChange, lastUser;
  {
    // The inner block ends the database work before the form is filled. The query is declared
    // after the connection and so is destroyed before it.
    auto connection = NewConnection(context.pool);
    auto query = NewQuery(*connection);
    query->SetSQL(
        "SELECT WIKI, SYNONYME, LASTCHANGE, LASTCHANGE_USER FROM wiki_eintraege WHERE "
        "LOWER(KATEGORIE) = :KAT AND LOWER(BEZEICHNUNG) = :BEZ LIMIT 1");
    query->SetParam("KAT", lowerCategory);
    query->SetParam("BEZ", lowerPage);
    query->Open();
    if (!query->Eof()) {
      wiki = query->Field("WIKI").AsString();
      synonyms = query->Field("SYNONYME").AsString();
      lastChange = query->Field("LASTCHANGE").AsString();
      lastUser = query->Field("LASTCHANGE_USER").AsString();
    }
  }
  // A page without a row and one with an empty text both open with this heading as a starting
  // point.
  if (wiki.empty()) wiki = "===== Neue Seite =====";
  // Every save stores the text area's text with the line break that ends
  // the field; shown without it, the text comes back as it was stored
  // instead of growing by one line per save.
  if (wiki.size() >= 2 && wiki.compare(wiki.size() - 2, 2, "\r\n") == 0) wiki.resize(wiki.size() - 2);
  // The text area gets the text escaped: the browser shows and sends back
  // exactly the stored text, and no placeholder inside it is replaced.
  frame = ReplaceFirstText(frame, "{content}", WikiValueEscape(wiki));
  frame = ReplaceAllText("{kat}", WikiValueEscape(lowerCategory), frame);
  frame = ReplaceAllText("{site}", WikiValueEscape(lowerPage), frame);
  frame = ReplaceAllText("{wiki}", WikiValueEscape(address), frame);
  frame = ReplaceAllText("{synonyme}", WikiValueEscape(synonyms), frame);
  frame = ReplaceAllText("{lastchange}", WikiValueEscape(lastChange + " von: " + lastUser), frame);
  response.SetText(std::move(frame));
}

void SaveWiki(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  // The level compares as text: "10" is below "4".
  if (SessionValue(session, "stufe") < "4") {
    response.SetText("<h1>Fehler</h1><p>Keine Berechtigung als VEK-Administrator.</p>");
    return;
  }
  const std::string category = GetParam("wiki_fieldKAT", request);
  const std::string page = GetParam("wiki_fieldSITE", request);
  const std::string user = SessionValue(session, "benutzer");
  const fs::path wiki = WikiFolder();
  // The path is built from posted names, so it is checked before any query runs or any folder is
  // made.
  const fs::path changeFile =
      ChangeFilePath(wiki, category, page, user, clock::LocalTime(clock::Now()));
  if (!InsideWikiFolder(changeFile, wiki)) {
    response.SetStatus(400);
    response.SetText("");
    return;
  }
  if (category.empty()) {
    response.SetText("<h1>Fehler</h1><p>Keine Kategorie angegeben.</p>");
    return;
  }
  if (page.empty()) {
    response.SetText("<h1>Fehler</h1><p>Keine Seite angegeben.</p>");
    return;
  }
  const WebContext context = CurrentWebContext();
  std::string shown;
  {
    auto connection = NewConnection(context.pool);
    auto query = NewQuery(*connection);
    query->SetSQL(
        "SELECT ID FROM wiki_eintraege WHERE LOWER(KATEGORIE) = :KAT AND LOWER(BEZEICHNUNG) = "
        ":BEZ LIMIT 1");
    query->SetParam("KAT", category);
    query->SetParam("BEZ", page);
    query->Open();
    // LIMIT 1 leaves a count of 0 or 1.
    const bool exists = query->RecordCount() == 1;
    // The ID is read now because the same query object gets a new statement below.
    const long long id = exists ? query->Field("ID").AsInteger() : 0;
    const std::string content = PostedContent(request.params());
    // Text that is more than a lone line break is stored, by UPDATE if the row exists and by
    // INSERT if not. Blank text deletes an existing row, but for an unknown page it still inserts
    // one. The lone "\r\n" counts as blank because PostedContent keeps the line break before the
    // synonyms marker.
    if ((!content.empty() && content != "\r\n") || !exists) {
      if (exists) {
        query->SetSQL(
            "UPDATE wiki_eintraege SET WIKI=:WIKI, SYNONYME=:SYNONYME, SHOWINREPORT=0, "
            "LASTCHANGE=CURRENT_TIMESTAMP,LASTCHANGE_USER=:LASTCHANGE_USER WHERE ID=:ID");
        query->SetParam("ID", id);
      } else {
        query->SetSQL(
            "INSERT INTO wiki_eintraege(BEZEICHNUNG,KATEGORIE,WIKI,SHOWINREPORT,SYNONYME,"
            "LASTCHANGE_USER) VALUES (:BEZEICHNUNG,:KATEGORIE,:WIKI,0,:SYNONYME,:LASTCHANGE_USER)");
        query->SetParam("BEZEICHNUNG", page);
        query->SetParam("KATEGORIE", category);
      }
      // These three parameters occur in both statements; ID or the two names were bound in the
      // branches above.
      query->SetParam("WIKI", content);
      query->SetParam("SYNONYME", GetParam("wiki_fieldSYNONYME", request));
      query->SetParam("LASTCHANGE_USER", user);
      query->ExecSQL();
      // A page or user name that Windows would refuse as a file name gets
      // no change file, so no name can make folders of its own.
      if (!HasForbiddenFileNameChars(page) && !HasForbiddenFileNameChars(user)) {
        // The row is already written at this point, so a failure here must not turn the save into
        // an error.
        try {
          // the category's folder as it exists, in whatever letter case
          const auto folder = WikiPath(wiki, category);
          // Only the file name is taken from changeFile when the category's folder is found;
          // otherwise its whole path is used and WriteChangeFile creates the folders.
          WriteChangeFile(folder ? *folder / "changes" / changeFile.filename() : changeFile, content);
        } catch (const std::exception&) {
          // the page stays stored without its change file
        }
      }
      shown = category + ":" + page;
    } else {
      query->SetSQL("DELETE FROM wiki_eintraege where id=:ID");
      query->SetParam("ID", id);
      query->ExecSQL();
      // The deleted page can no longer be shown, so the start page takes its place.
      shown = std::string(kDefaultAddress);
    }
  }
  SeeOtherAfterPost(request, response, PageQuery("wiki", shown));
  // The address is passed explicitly, so ShowWiki does not read the request's wiki parameter. The
  // connection above has been given back by now, before ShowWiki uses the pool.
  ShowWiki(request, response, session, shown);
}

}  // namespace vek
