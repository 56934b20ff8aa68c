/*
 * Hooks this module's functions into shared registries: actions by name, the page services and the
 * hooks of the site dispatch. The lambdas capture nothing, so they depend on no local state once
 * the function has returned.
 */
#include "situation/situationmodule.h"

#include <memory>

#include "core/actiondispatch.h"
#include "core/pageservices.h"
#include "core/sitedispatch.h"
#include "situation/commandlist.h"
#include "situation/lageeinsaetze.h"
#include "situation/lagekarte.h"
#include "situation/lagen.h"
#include "situation/nachrichten.h"

namespace vek {

void RegisterSituationModule() {
  SetActionHandler("addlage", addlage);
  SetActionHandler("editlage", editlage);
  SetActionHandler("lageselect", lageselect);
  SetActionHandler("closelage", closelage);
  SetActionHandler("savenachricht", createnachricht);
  SetActionHandler("setnachrichtstatus", setnachrichtstatus);
  SetActionHandler("makesichtung", makesichtung);
  SetActionHandler("settag", settag);
  SetActionHandler("addlfeinsatz", addlfeinsatz);
  RegisterMapHandlers();

  auto services = std::make_shared<PageServices>();
  // The new object starts as a copy of the current services, so fields set earlier, such as
  // organisation, are carried over and only the two slots assigned below change.
  if (auto current = GetPageServices()) *services = *current;
  services->Makecommandlist = [](WebSession* session, const std::string& params) {
    return Makecommandlist(session, params);
  };
  services->LinkEinsatzRefs = [](const std::string& text) { return LinkEinsatzRefs(text); };
  SetPageServices(services);

  SiteModuleHooks().MakeCommandInfo = [](WebSession* session) { return MakeCommandInfo(session); };
}

}  // namespace vek
