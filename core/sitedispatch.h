// Site dispatch: the browser asks for pages by site name
// (service.html?showsite=einsatzliste); showsite.dat maps each role's site
// names to templates below html/ ([default] for requests without a role,
// "leer.htm" for a site without a key) and the page engine renders them.
// Also the situation pages, the export endpoint of outside programs
// (exports/<name>.txt) and the jump to the user's own operation.
// showsite.dat is read at every request, once: a request takes all its
// entries from that one reading.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/pageproducer.h"
#include "core/webcontext.h"
#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// showsite / ajax / ajaxlage requests.
void Showsite(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// The role's template for a site name given by the caller, with a message
// for {MELDUNG}.
void Showsiteintern(std::string_view site, std::string_view message, http::HttpRequest& request,
                    http::HttpResponse& response, WebSession* session);
// showlagesite / ajaxlage requests of the situation module.
void Showlagesite(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// Requests with an export parameter; authenticated by ssid or by benutzer
// and passwort. session: the one the server attached (normally none).
void Showexport(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// showmyeinsatz requests: the page of the active operation of the
// resource named like the request's funktion.
void Showmyeinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// Routines of other modules the dispatch calls; filled once before the
// service starts. An empty one: ShowWiki and getlagekarte answer nothing,
// MakeCommandInfo gives "&nbsp;", IsLageFunktionAllowed refuses.
struct SiteHooks {
  std::function<void(http::HttpRequest&, http::HttpResponse&, WebSession*)> ShowWiki;
  std::function<std::string(WebSession*)> MakeCommandInfo;
  std::function<void(http::HttpRequest&, http::HttpResponse&, WebSession*)> getlagekarte;
  std::function<bool(WebSession*)> IsLageFunktionAllowed;
};
SiteHooks& SiteModuleHooks();

namespace sitedispatch {

// The role of a request: the session's userlevel, "default" without one.
std::string Role(WebSession* session);
// The sites of one role as showsite.dat in the folder gives them at the
// moment it is read.
class RoleSites {
 public:
  // Nothing when the file has no section of that name.
  static std::optional<RoleSites> Read(const std::filesystem::path& programFolder,
                                       std::string_view role);
  // The template (relative to html) of a site: the role's entry for it,
  // "leer.htm" without one.
  std::string TemplateFor(std::string_view site) const;

 private:
  using Entries = std::vector<std::pair<std::string, std::string>>;
  std::filesystem::path file_;
  std::string role_;
  std::shared_ptr<const Entries> entries_;  // first of each key, in file order
};

// The template path (logical, "html\...") of a site for a role, from
// showsite.dat in the folder; nothing when the role has no section.
std::optional<std::string> TemplateFor(const std::filesystem::path& programFolder,
                                       std::string_view role, std::string_view site);
// The render input of a request in the current context.
PageRequest MakePageRequest(const http::HttpRequest& request);
// The same in a context the caller already holds.
PageRequest MakePageRequest(const http::HttpRequest& request, const WebContext& context);
// The template of an export (logical "exports\<name>.txt"), or nothing when
// the name leads outside the folder exports (through "..", a root, a drive
// or a link).
std::optional<std::string> ExportTemplate(const std::filesystem::path& programFolder,
                                          std::string_view name);

}  // namespace sitedispatch

}  // namespace vek
