// The message list of a situation page ({commandlist}), the open-message
// badge of the page header (ajax=commandinfo) and the links of operation
// references ("Einsatz #" + number) on the pages of the situation module.
#pragma once

#include <string>
#include <string_view>

#include "core/websession.h"

namespace vek {

class DbPool;

// Messages per page of the list.
inline constexpr int kCommandListPage = 25;

// Table rows of one page of the session's situation's messages, newest
// first, from the offset skip of the parameter text (absent or empty: 0).
// Every value of the rows is escaped for its place. Empty without messages;
// a skip that is not a whole number of at least 0 ends the list (logged).
std::string Makecommandlist(WebSession* session, const std::string& params, DbPool* pool = nullptr);

// The badge: a link to the message list with the number of the session
// function's recipient rows in its situation that are not done, or
// "&nbsp;" for none (and without a session).
std::string MakeCommandInfo(WebSession* session, DbPool* pool = nullptr);

// Every "Einsatz #" followed by digits n (at most ten) becomes a link to the
// operation page of n, for the first 51 numbers that a reference in exact
// case names (references in any letter case to them are linked); other
// characters after "#" end the number, so no markup is taken into a link.
std::string LinkEinsatzRefs(const std::string& text);

}  // namespace vek
