// The action dispatcher: every action=... request of a logged-in browser
// (and "anmeldung" without a session) is admitted per role by actions.dat,
// then offered to the generic form save of saveform.ini, then run by the
// handler of the fixed list of named actions. actions.dat and saveform.ini
// are read at every action.
//
// The core runs its own actions (anmeldung, logout, changepasswort, saverm,
// savemasn, savebes, savepatuhs, setstatus). The other named actions belong
// to later modules: each has a slot, filled once before the service starts
// (SetActionHandler); an empty slot answers "Aktion <name> ist noch nicht
// verfügbar." (status 501) and logs "Aktion <name> noch nicht verfügbar.".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

using ActionHandler =
    std::function<void(http::HttpRequest& request, http::HttpResponse& response, WebSession* session)>;

// action=...: the rights check, saveform.ini, the fixed list. Errors that
// reach it are logged "Fehler doaction (" + message + ")".
void doaction(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// One entry of the fixed list: the action word and the name of its handler.
struct NamedAction {
  std::string_view word;
  std::string_view handler;
  bool core;  // run by the core itself (no slot)
};
// The fixed list in the order it is searched.
const std::vector<NamedAction>& NamedActions();

// Fills the slot of an action word of a later module (call before the
// service starts). False for a word that is not in the list or that the
// core runs itself.
bool SetActionHandler(std::string_view word, ActionHandler handler);
// Whether the slot of the word is filled (true for the core's own words).
bool ActionAvailable(std::string_view word);

// Routines of operation handling that the core's own actions call.
struct ActionHooks {
  // Status change of a resource: rufname, status, the session's benutzer;
  // false when it failed and nothing may be answered as done.
  std::function<bool(const std::string& rufname, const std::string& status, const std::string& user)>
      SetStatus;
};
ActionHooks& ActionModuleHooks();

// Empties every slot and hook (tests).
void ResetActionHandlers();

}  // namespace vek
