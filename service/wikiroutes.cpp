/*
 * Fills the handler tables with the wiki's page view, edit form, dialogs and save action; one
 * lambda wraps ShowWiki for both the service's slot and the site module's.
 */
#include "service/wikiroutes.h"

#include "core/actiondispatch.h"
#include "core/sitedispatch.h"
#include "service/handlers.h"
#include "situation/wikidialog.h"
#include "situation/wikipages.h"

namespace vek {

void RegisterWikiRoutes() {
  auto show = [](http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
    ShowWiki(request, response, session);
  };
  Handlers().ShowWiki = show;
  Handlers().EditWiki = EditWiki;
  Handlers().ShowWikiDialog = ShowWikiDialog;
  SiteModuleHooks().ShowWiki = show;
  SetActionHandler("savewiki", SaveWiki);
}

}  // namespace vek
