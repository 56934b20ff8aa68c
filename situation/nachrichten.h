// The message actions of a situation: a new message with its assigned and
// informed recipients, a recipient's status change, recipients added or
// retyped later, and tags. Messages are written only into the session's
// situation, with the session's user and function as author.
#pragma once

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// action=savenachricht: looks up the reference chain and the task type,
// then stores in one short transaction (tried again on a conflict) the
// message with its number (author, function, situation and checksum from the
// session and the database), the form's fields, the task mark and the
// recipients, and announces "UPDATE|LF|NEWMSG|" + situation. Answers the new
// message's ID; a message that could not be stored whole leaves nothing and
// is answered with status 500 and "Fehler: Die Daten wurden nicht
// gespeichert.".
void createnachricht(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// action=setnachrichtstatus: the session function's recipient row of the
// message ID moves to status (Gelesen, In_Bearbeitung, Erledigt, Ungelesen)
// where the status table allows it; every request is logged and announced.
void setnachrichtstatus(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// action=makesichtung: adds the recipient funktion with typ to message id,
// or changes the type of an existing recipient.
void makesichtung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// action=settag: adds tag to message nachricht, or removes it (delete "1").
void settag(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
