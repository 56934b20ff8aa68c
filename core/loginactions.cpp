/*
 * Answers the login module's actions once actions.dat admits them for the caller's role.
 * DoLoginAction lowers the action's name, asks ActionPermitted, and then sends the refusal or
 * passes the request on to the login module or the start page. A std::exception raised on the way
 * ends here as a log line.
 */
#include "core/loginactions.h"

#include <exception>
#include <string>

#include "core/logfile.h"
#include "core/mdlanmeldung.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "core/webcontext.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vek {

const std::string_view kActionRefusal =
    "<h1>Keine Berechtigung!</h1><p>Der aktuelle Aufruf ist in der Datei \"actions.dat\" für Ihre "
    "Benutzerrolle nicht freigeschaltet. <a href=\"Javascript:history.back()\">Zurück</a></p>";

bool ActionPermitted(const std::filesystem::path& programFolder, WebSession* session,
                     std::string_view action) {
  const auto found = paths::ResolveNoCase(programFolder, "actions.dat");
  const IniFile ini(found ? *found : programFolder / "actions.dat");
  std::string role = session ? session->Value("userlevel") : std::string();
  if (role.empty() || !ini.SectionExists(role)) role = "default";
  // The default 0 refuses an action that has no entry in the role's section.
  return ini.ReadInteger(role, action, 0) != 0;
}

void DoLoginAction(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string action = text::AsciiLower(GetRouteParam("action", request));
    if (!ActionPermitted(CurrentWebContext().ProgramFolder(), session, action)) {
      response.SetText(std::string(kActionRefusal));
      return;
    }
    if (action == "anmeldung") {
      // A caller who already has a session gets the start page instead of a second login.
      if (session)
        Showsiteintern("start", "", request, response, session);
      else
        Login(request, response);
    } else if (action == "logout") {
      Logout(request, response, session);
    } else if (action == "changepasswort") {
      ChangePassword(request, response, session);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler doaction (") + e.what() + ")");
  }
}

}  // namespace vek
