// The actions of the login module run through the action road: "anmeldung",
// "logout" and "changepasswort", each admitted per role by actions.dat
// (read at every action). Until the full action dispatcher is in place the
// service runs them through DoLoginAction; that dispatcher calls Login,
// Logout and ChangePassword itself.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The refusal answer of an action that actions.dat does not admit.
extern const std::string_view kActionRefusal;

// True when actions.dat in the folder admits the action (lower case) for the
// session's role: its userlevel's section, or [default] when there is no
// session, no userlevel or no such section. A non-zero integer admits.
bool ActionPermitted(const std::filesystem::path& programFolder, WebSession* session,
                     std::string_view action);

// action=...: the three actions above after the rights check; any other
// admitted action gets an empty answer.
void DoLoginAction(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
