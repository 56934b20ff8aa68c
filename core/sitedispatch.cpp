/*
 * Turns a browser's request into a page: the session gives a role, the role's section of
 * showsite.dat maps the site name to a template, and BuildPage renders it with the request's
 * parameters. Showsite is the core of this path; Showlagesite hands over to it through an added
 * parameter, while Showsiteintern takes the site name from its caller. Showexport bypasses
 * showsite.dat and builds its template path from the export name after its own login check. Two
 * objects outlive a request: the hooks through which other modules are called, and the cache of
 * role entries, which is tied to the stamp of showsite.dat.
 */
#include "core/sitedispatch.h"

#include <exception>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/fragmentetag.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/mdlanmeldung.h"
#include "core/pagefiles.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/rights.h"
#include "core/sessionlist.h"
#include "core/webcontext.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/paths_filecache.h"
#include "platform/text.h"

namespace vek {

// The object is created at the first call, so a module may fill its hooks during start-up whatever
// the order of static initialisation. Every caller gets the same object, and no lock guards it.
SiteHooks& SiteModuleHooks() {
  static SiteHooks hooks;
  return hooks;
}

namespace {
// A role whose start page is the wiki.
constexpr std::string_view kWikiStart = "wiki\\wiki.htm";
}  // namespace

namespace sitedispatch {

namespace {

// showsite.dat in the folder, with its stamp (the look that found it gave
// it; nothing when the file is not there).
std::filesystem::path ShowsiteFile(const std::filesystem::path& folder,
                                   std::optional<paths::FileStamp>& stamp) {
  bool throughLink = false;
  if (auto found = paths::ResolveNoCase(folder, "showsite.dat", throughLink, stamp)) {
    // Read uses the cache only with a stamp, so a file found without one gets it here.
    if (!stamp) stamp = paths::StampOf(*found);
    return *found;
  }
  stamp = paths::StampOf(folder / "showsite.dat");
  return folder / "showsite.dat";
}

}  // namespace

// A missing session and an empty userlevel come to the same: both give the section "default".
std::string Role(WebSession* session) {
  if (session) {
    std::string level = session->Value("userlevel");
    if (!level.empty()) return level;
  }
  return "default";
}

namespace {

// A role's entries as one reading of showsite.dat gave them; null: the file
// has no section of that name.
struct RoleEntries {
  // Null has two levels: no RoleEntries at all is a cache miss, while a RoleEntries holding null
  // here is a remembered "no such section".
  std::shared_ptr<const std::vector<std::pair<std::string, std::string>>> entries;
};

// The entries by file and role, kept while the file's stamp stays the same:
// every page asks for them, and the file changes rarely (a change shows on
// the next request, as the stamp is taken anew each time).
paths::StampedCache<RoleEntries>& RoleEntryCache() {
  static paths::StampedCache<RoleEntries> cache(256, 4u << 20);
  return cache;
}

}  // namespace

std::optional<RoleSites> RoleSites::Read(const std::filesystem::path& programFolder,
                                         std::string_view role) {
  RoleSites sites;
  std::optional<paths::FileStamp> stamp;
  sites.file_ = ShowsiteFile(programFolder, stamp);
  // The zero byte keeps path and role apart. Without it the path "a" with role "bc" and the path
  // "ab" with role "c" would share one key.
  std::string key = sites.file_.string();
  key += '\0';
  key += role;
  std::shared_ptr<const RoleEntries> found;
  // Without a stamp, or when it is not of a regular file, the cache is neither asked nor filled,
  // and the file is read at each call.
  if (stamp && stamp->regular) found = RoleEntryCache().Find(key, *stamp);
  if (!found) {
    const IniFile ini(sites.file_);
    auto read = std::make_shared<RoleEntries>();
    auto entries = ini.ReadSectionValues(role);
    // Only an empty section needs a second look to tell it from none.
    if (!entries.empty() || ini.SectionExists(role)) {
      // An estimate of the memory held, with a flat 64 bytes added per entry: "start" with
      // "start.htm" counts 5 + 9 + 64 = 78. It must be summed before the entries are moved away
      // below.
      std::size_t bytes = key.size() + sizeof(RoleEntries);
      for (const auto& [k, v] : entries) bytes += k.size() + v.size() + 64;
      read->entries = std::make_shared<const Entries>(std::move(entries));
      // Stored under the stamp taken before reading: a file changed
      // meanwhile has another stamp by the next request.
      if (stamp && stamp->regular) RoleEntryCache().Store(key, *stamp, read, bytes);
    } else if (stamp && stamp->regular) {
      // The missing section is stored as well, so that repeated requests with an unknown role
      // don't read the file again until its stamp changes.
      RoleEntryCache().Store(key, *stamp, read, key.size() + sizeof(RoleEntries));
    }
    found = std::move(read);
  }
  // An empty section passes this test: its list exists but has no entries, so that each named site
  // gives "leer.htm" instead of the unknown-role error.
  if (!found->entries) return std::nullopt;
  // The list is shared, not copied; this object keeps it alive even if the cache drops it during
  // the request.
  sites.entries_ = found->entries;
  sites.role_ = std::string(role);
  return sites;
}

std::string RoleSites::TemplateFor(std::string_view site) const {
  // A key without a name is not among the section's entries; the file
  // tells it (no site dispatch asks for one).
  if (site.empty()) return IniFile(file_).ReadString(role_, site, "leer.htm");
  // The first match in the list wins. An entry with an empty value counts as a match and gives an
  // empty string, not "leer.htm".
  for (const auto& [key, value] : *entries_)
    if (text::SameTextAscii(key, site)) return value;
  return "leer.htm";
}

// For a single lookup. Whoever needs several sites of a role should keep a RoleSites, as a second
// call here may already see a changed file.
std::optional<std::string> TemplateFor(const std::filesystem::path& programFolder,
                                       std::string_view role, std::string_view site) {
  const auto sites = RoleSites::Read(programFolder, role);
  if (!sites) return std::nullopt;
  return sites->TemplateFor(site);
}

PageRequest MakePageRequest(const http::HttpRequest& request) {
  return MakePageRequest(request, CurrentWebContext());
}

// The three values are given by position and must follow the order PageRequest expects. A null
// pool is allowed: SQL2HTML then falls back to VekPool.
PageRequest MakePageRequest(const http::HttpRequest& request, const WebContext& context) {
  return PageRequest{context.ProgramFolder(), request.params(), context.pool};
}

// Resolves the name on a stack of parts before a path is made of it: "a/./b/../c" pushes a and b,
// drops b, pushes c and gives "exports\a\c.txt".
std::optional<std::string> ExportTemplate(const std::filesystem::path& programFolder,
                                          std::string_view name) {
  if (name.empty()) return std::nullopt;
  // Needed because empty parts are skipped below: "/x" would otherwise pass as "x".
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t i = 0;
  // The bound includes size() so that a name ending in a separator gives one last empty part.
  // After the last part i is size() + 1, which ends the loop.
  while (i <= name.size()) {
    std::size_t end = name.find_first_of("/\\", i);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(i, end - i);
    // A colon could name a drive, and a zero byte could end the path early for system calls that
    // take C strings.
    if (part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos)
      return std::nullopt;
    // Going above the start is refused at once, even if later parts would lead back: "a/../../b"
    // fails at the second "..".
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    i = end + 1;
  }
  // Names such as "." or "a/.." use up all their parts and name no file.
  if (parts.empty()) return std::nullopt;
  std::string relative;
  for (const auto& p : parts) {
    if (!relative.empty()) relative += '\\';
    relative += p;
  }
  const std::string logical = "exports\\" + relative + ".txt";
  // The file the page engine would read (links resolved) must lie inside
  // the folder too.
  if (auto file = pagefiles::Resolve(programFolder, logical))
    if (!paths::IsInside(*file, programFolder / "exports")) return std::nullopt;
  // A file that could not be resolved still gives its path. Nothing as the result means a refused
  // name, which Showexport answers with 403.
  return logical;
}

}  // namespace sitedispatch

namespace {

std::string UnknownRoleMessage(WebSession* session) {
  const std::string funktion = session ? session->Value("funktion") : std::string();
  // The function may be a collection point's name typed at the login.
  return "Für die Funktion \"" + HtmlEscape(funktion, false) +
         "\" wurde im Editor im Feld \"Benutzerrolle\" ein Wert erfasst, der nicht als Nutzerrolle "
         "in VEKweb definiert ist. <br>Löschen Sie den Inhalt des Feldes für die Funktion im Editor, "
         "um für die Funktion die Standard-Rolle zu verwenden.";
}

void CallShowWiki(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  if (const auto& wiki = SiteModuleHooks().ShowWiki) wiki(request, response, session);
}

}  // namespace

void Showsite(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    // Set before anything can return, so that the error page and the wiki carry the header too.
    response.SetHeader("X-Frame-Options", "sameorigin");
    const WebContext ctx = CurrentWebContext();
    const auto sites = sitedispatch::RoleSites::Read(ctx.ProgramFolder(), sitedispatch::Role(session));
    if (!sites) {
      SendErrorPage(UnknownRoleMessage(session), response);
      return;
    }
    const std::string showsite = GetParam("showsite", request);
    if (showsite == "start" && sites->TemplateFor("start") == kWikiStart) {
      CallShowWiki(request, response, session);
      return;
    }
    // Asked before the site is chosen, so "commandinfo" wins even when the request also names a
    // showsite.
    const std::string ajax = GetParam("ajax", request);
    if (ajax == "commandinfo") {
      response.SetContentType("text/html");
      response.SetLatin1(true);
      const auto& info = SiteModuleHooks().MakeCommandInfo;
      response.SetText(info ? info(session) : std::string("&nbsp;"));
      return;
    }
    std::string site = showsite;
    bool fragment = false;
    // The flag marks every request without a showsite, so a site found through ajaxlage below is a
    // fragment as well.
    if (site.empty()) {
      site = ajax;
      fragment = true;
    }
    if (site.empty()) site = GetParam("ajaxlage", request);
    if (site.empty()) {
      response.SetText("<tr><td>Keine Datei gefunden</td></tr>");
      return;
    }
    if (fragment) {
      response.SetContentType("text/html");
      response.SetLatin1(true);
    }
    response.SetText(BuildPage("html\\" + sites->TemplateFor(site), "", session,
                               sitedispatch::MakePageRequest(request, ctx)));
    // fragments that pages reload answer 304 while they stay the same
    if (fragment) AnswerNotModified(request, response);
  } catch (const DatabaseUnreachable&) {
    // This handler must stand before the one for std::exception, as handlers are tried in order.
    throw;  // the dispatcher answers 503
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei \"Showsite\": ") + e.what());
  }
}

void Showsiteintern(std::string_view site, std::string_view message, http::HttpRequest& request,
                    http::HttpResponse& response, WebSession* session) {
  try {
    const WebContext ctx = CurrentWebContext();
    const auto entry = sitedispatch::TemplateFor(ctx.ProgramFolder(), sitedispatch::Role(session), site);
    if (!entry) {
      SendErrorPage(UnknownRoleMessage(session), response);
      return;
    }
    // The message is lost on this way, as the wiki hook has no argument for it.
    if (site == "start" && *entry == kWikiStart) {
      CallShowWiki(request, response, session);
      return;
    }
    response.SetText(
        BuildPage("html\\" + *entry, message, session, sitedispatch::MakePageRequest(request, ctx)));
  } catch (const DatabaseUnreachable&) {
    throw;  // the dispatcher answers 503
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei \"Showsiteintern\": ") + e.what());
  }
}

void Showlagesite(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string lagesite = GetParam("showlagesite", request);
    // The lageid "-1" leads to a fixed page, except for the three sites named here. Without a
    // session the test is skipped.
    if (session && session->Value("lageid") == "-1" && lagesite != "lageselect" &&
        lagesite != "addlage" && lagesite != "editlage") {
      response.SetText(
          BuildPage("html\\lage\\keinelage.htm", "", session, sitedispatch::MakePageRequest(request)));
      return;
    }
    // Showsite reads its site name from the parameters, so the name is handed over by adding it
    // there.
    request.AppendParam("showsite", lagesite);
    Showsite(request, response, session);
  } catch (const std::exception&) {
  }
}

void Showexport(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string exportName = GetParam("export", request);
    if (exportName.empty()) return;
    const WebContext ctx = CurrentWebContext();
    // Exports are text files for other programs, never a page of this site.
    response.SetContentType("text/plain");
    // Set before the login checks, so that their error texts go out as plain text too.
    response.SetCharset("utf-8");

    std::shared_ptr<WebSession> held;  // keeps a session found by ssid alive
    // A given ssid decides alone: if it finds no session, benutzer and passwort are not tried.
    const std::string ssid = GetParam("ssid", request);
    if (!ssid.empty()) {
      if (ctx.sessions) held = ctx.sessions->Find(ssid, request.peerIp());
      if (!held) {
        response.SetText("Fehler: Falsche Session-ID");
        return;
      }
      session = held.get();
    } else {
      // The export's own credentials count against the failed-login limit
      // like a login, and a failure is recorded like one.
      const std::string benutzer = GetParam("benutzer", request);
      // Asked before the password check, so a refused try never reaches CheckBenutzer. Both
      // refusals send the same text. After a successful login session stays as the server passed
      // it, possibly null.
      if (!AdmitLoginTry(benutzer)) {
        response.SetText("Kein korrekter Login!");
        return;
      }
      if (CheckBenutzer(benutzer, GetParam("passwort", request)).empty()) {
        RecordFailedLogin(benutzer, "Funktion \"" + GetParam("funktion", request) + "\"");
        response.SetText("Kein korrekter Login!");
        return;
      }
    }

    // Lower-cased first, so the literal must stay in lower case. The map comes from a hook and
    // needs no template.
    if (text::AsciiLower(exportName) == "map_lagekarte") {
      if (const auto& map = SiteModuleHooks().getlagekarte) map(request, response, session);
      return;
    }
    if (!checkoperation(request, response, session)) return;
    const auto file = sitedispatch::ExportTemplate(ctx.ProgramFolder(), exportName);
    if (!file) {
      response.SetStatus(403);
      response.SetText("");
      return;
    }
    response.SetText(BuildPage(*file, "", session, sitedispatch::MakePageRequest(request, ctx)));
  } catch (const std::exception&) {
  }
}

void Showmyeinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    // Emptied first because the test further down takes any text as a finished answer from
    // Showsiteintern.
    response.SetText("");
    // With several active rows for the name, the one with the lowest ID is taken.
    const std::string number = GetSQLFieldByParams(
        "SELECT EINSATZNUMMER FROM EM_EINSAETZE WHERE RUFNAME = :param1 AND AKTIV = 1 ORDER BY ID "
        "LIMIT 1",
        {DbValue(GetParam("funktion", request))}, CurrentWebContext().pool);
    std::string suffix;
    if (!number.empty()) {
      // The number travels twice: as a parameter for the page built in this call, and in the
      // suffix for the redirect's address, such as
      // "service.html?showsite=einsatzinfo&einsatznummer=12".
      request.AppendParam("einsatznummer", number);
      suffix = "&einsatznummer=" + number;
    } else {
      response.Redirect("service.html?showsite=start");
      Showsiteintern("start", "", request, response, session);
    }
    // With a number found the text is still empty here and the operation's page follows; the start
    // page from Showsiteintern ends the call.
    if (!response.text().empty()) return;
    if (GetParam("showmyeinsatz", request) != "elw") {
      response.Redirect("service.html?showsite=einsatzinfo" + suffix);
      response.SetText(BuildPage("html\\einsatzinfo\\einsatzinfo.htm", "", session,
                                 sitedispatch::MakePageRequest(request)));
    } else {
      response.Redirect("service.html?showsite=elweinsatz" + suffix);
      response.SetText(
          BuildPage("html\\elw\\elweinsatz.htm", "", session, sitedispatch::MakePageRequest(request)));
    }
  } catch (const std::exception&) {
  }
}

}  // namespace vek
