/*
 * Turns the action word of a request into the code that carries it out. doaction lowers the word,
 * checks the right to it, offers the request to Saveform and only then looks the word up in a
 * fixed table. Core words run in this file through RunCoreAction; the others go to a handler that
 * a module has put into the slot map with SetActionHandler, or are answered with 501 while the
 * slot is empty. The core saves keep one order: store, send the telegram, then show a page. Slots
 * and hooks are shared without a lock, so they must be set before requests arrive.
 */
#include "core/actiondispatch.h"

#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>

#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/loginactions.h"
#include "core/mdlanmeldung.h"
#include "core/db_helpers.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/rights.h"
#include "core/saveform.h"
#include "core/sitedispatch.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "core/webcontext.h"
#include "platform/text.h"

namespace vek {

namespace {

// Each row holds the action word, the name given in the 501 answer and the log, and whether this
// file runs the action itself. Words must be in lower case, since doaction lowers the request's
// word and FindAction compares exactly. A row marked true also needs a branch in RunCoreAction, or
// the request passes through it without effect; a row marked false stays unavailable until a
// handler is set.
const std::vector<NamedAction> kNamedActions = {
    {"anmeldung", "Login", true},
    {"logout", "Logout", true},
    {"saverm", "saverm", true},
    {"savemasn", "savemasn", true},
    {"savebes", "savebes", true},
    {"savepatuhs", "savepatuhs", true},
    {"setnachrichtstatus", "setnachrichtstatus", false},
    {"savenachricht", "createnachricht", false},
    {"setstatus", "setstatus", true},
    {"newabschnitt", "NewAbschnitt", false},
    {"emdispo", "EMDispo", false},
    {"saveressource", "SaveRessource", false},
    {"saveeinsatzverlauf", "Saveeinsatzverlauf", false},
    {"saveemdlg", "saveemdlg", false},
    {"savenachranhang", "FormDataHandler saveNachrichtAnhang", false},
    {"saveeinsatzfoto", "FormDataHandler saveEinsatzFoto", false},
    {"wikiupload", "FormDataHandler wikiUpload", false},
    {"transportanforderung", "Savetransportanf", false},
    {"saveuwsichtung", "SaveUWSichtung", false},
    {"addlage", "addlage", false},
    {"editlage", "editlage", false},
    {"lageselect", "lageselect", false},
    {"closelage", "closelage", false},
    {"addlfeinsatz", "addlfeinsatz", false},
    {"makesichtung", "makesichtung", false},
    {"savewacheinteilung", "savewacheinteilung", false},
    {"patentlassen", "PatEntlassen", false},
    {"patientlassstorno", "PatEntlassStorno", false},
    {"savepatientuhs", "SavePatientUHS", false},
    {"createeinsatz", "Createeinsatz", false},
    {"closeeinsatz", "CloseEinsatz", false},
    {"changepasswort", "ChangePassword", true},
    {"deleteabschnitt", "deleteabschnitt", false},
    {"ebneu", "ebneu", false},
    {"ebupdate", "EBUpdate", false},
    {"abschnittupdate", "AbschnittUpdate", false},
    {"savewiki", "SaveWiki", false},
    {"saveeinsatzleitung", "SaveEinsatzleitung", false},
    {"addmanvpatient", "addmanvpatient", false},
    {"editmanvpatient", "editmanvpatient", false},
    {"addlkelement", "addlkelement", false},
    {"deletelkelement", "deletelkelement", false},
    {"changelkelement", "changelkelement", false},
    {"newlayer", "newlayer", false},
    {"saveereignis", "saveereignis", false},
    {"addpatverlauf", "AddPatVerlauf", false},
    {"savebagatelle", "SaveBagatelle", false},
    {"settag", "settag", false},
    {"savemanvboard", "SaveManvBoard", false},
    {"saveeb", "SaveEB", false},
    {"hlferfassungloeschen", "DeleteHelfer", false},
    {"savebesatzung", "savebesatzung", false},
    {"assignivenamanv", "AssignIvenaManv", false},
    {"manvzuweisung", "ManvZuweisung", false},
};

// Slots of the later modules, by action word; filled before the service
// starts and only read afterwards.
std::map<std::string, ActionHandler, std::less<>>& Slots() {
  // Made on the first call, so a module may register from a static initializer without depending
  // on the order in which files are initialized. The transparent std::less<> lets a string_view be
  // looked up without making a string.
  static std::map<std::string, ActionHandler, std::less<>> slots;
  return slots;
}

// The pointer leads into the constant table and stays valid; null means that the word is no known
// action.
const NamedAction* FindAction(std::string_view word) {
  for (const auto& a : kNamedActions)
    if (a.word == word) return &a;
  return nullptr;
}

// Serves both a module action without a handler and setstatus without its hook; the log line shows
// the operator which one was asked for.
void AnswerActionNotAvailable(std::string_view name, http::HttpResponse& response) {
  response.SetStatus(501);
  response.SetText("Aktion " + std::string(name) + " ist noch nicht verfügbar.");
  addlogsync("Aktion " + std::string(name) + " noch nicht verfügbar.");
}

// saverm and savemasn: a journal row of an open operation, announced as
// EINSATZ|<kind>|<number>.
void SaveJournal(http::HttpRequest& request, http::HttpResponse& response, WebSession* session,
                 std::string_view table, std::string_view kind) {
  // The check comes first, so a refused entry neither leaves a row nor sends a telegram.
  if (!CheckOperationOpen(request, response, session)) return;
  SaveOptions options;
  options.session = session;
  SaveInsert(request, table, options);
  // Sent only after the insert: if that throws, nobody is told of a row that does not exist. With
  // RUECKM and operation 42 the telegram is EINSATZ|RUECKM|42.
  SendTelegram(BuildTelegram({"EINSATZ", kind, GetParam("fieldEINSATZNUMMER", request)}));
  // The form may name the page to go back to; without one the operation page is shown.
  const std::string target = GetParam("target", request);
  Showsiteintern(target.empty() ? "einsatz" : target, "", request, response, session);
}

// Stores the three crew figures and their sum, so 1, 2 and 6 give a BESATZUNG_GES of 9. All three
// are read before the first update, so a figure that raises an error leaves both tables as they
// were.
void SaveBesatzung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::int64_t sum = WholeNumberOrRaise(GetParam("fieldBESATZUNG_1", request)) +
                        WholeNumberOrRaise(GetParam("fieldBESATZUNG_2", request)) +
                        WholeNumberOrRaise(GetParam("fieldBESATZUNG_3", request));
  SaveOptions options;
  options.session = session;
  // The sum is computed here and handed over as a fixed value instead of being taken from the
  // form. Both updates share these options and so store the same total.
  options.fixed.emplace_back("BESATZUNG_GES", sum);
  // The extra condition keeps the update to active assignments; the master row of the unit in the
  // next call needs none.
  SaveUpdate(request, "EM_EINSAETZE", "RUFNAME", " AND AKTIV=1", options);
  SaveUpdate(request, "EINSATZMITTEL", "RUFNAME", "", options);
  SendTelegram(BuildTelegram({"UPDATE", "EMITTEL", GetParam("param2", request), "BES"}));
  Showsiteintern("einsatz", "", request, response, session);
}

void SavePatientUhs(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::string number = GetParam("fieldEINSATZNMUMMER", request);
  // Without an operation nothing is stored or announced, and the entry page comes back with the
  // reason.
  if (number.empty()) {
    Showsiteintern("pateingabe", "<span class=\"label\">Es wurde kein Einsatz ausgewählt.</span>",
                   request, response, session);
    return;
  }
  SaveOptions options;
  options.session = session;
  SaveInsert(request, "PATIENTEN", options);
  SendTelegram(BuildTelegram({"EINSATZ", "PAT", number}));
  // The name comes from the request and is put into markup, so it is escaped first; a name with
  // angle brackets then shows as text.
  Showsiteintern("pateingabe",
                 "<span class=\"label\">Patient \"" + HtmlEscape(GetParam("fieldNAME", request), false) +
                     "\" gespeichert.</span>",
                 request, response, session);
}

// Department and section sessions set only units they may act on.
bool UnitAllowed(const std::string& rufname, const WebSession* session, http::HttpResponse& response) {
  auto con = NewConnection();
  // On a refusal the answer is already written when false comes back, so the caller only has to
  // return.
  if (SessionMayActOnUnit(*con, session, rufname)) return true;
  AnswerNoRight(response);
  return false;
}

// Expects a lowered word whose table row is marked as core. The words are repeated here as text,
// so renaming one means changing both places; a word without a branch does nothing.
void RunCoreAction(std::string_view word, http::HttpRequest& request, http::HttpResponse& response,
                   WebSession* session) {
  if (word == "anmeldung") {
    // Someone already logged in is taken to the start page instead of through the login again.
    if (session)
      Showsiteintern("start", "", request, response, session);
    else
      Login(request, response);
  } else if (word == "logout") {
    Logout(request, response, session);
  } else if (word == "changepasswort") {
    ChangePassword(request, response, session);
  } else if (word == "saverm") {
    SaveJournal(request, response, session, "RUECKMELDUNGEN", "RUECKM");
  } else if (word == "savemasn") {
    SaveJournal(request, response, session, "MASSNAHMEN", "MASSN");
  } else if (word == "savebes") {
    SaveBesatzung(request, response, session);
  } else if (word == "savepatuhs") {
    SavePatientUhs(request, response, session);
  } else if (word == "setstatus") {
    // The work of setstatus lies in a module and is reached through a hook, though the word itself
    // counts as core. The missing hook is answered before the unit is checked.
    const auto& setStatus = ActionModuleHooks().SetStatus;
    if (!setStatus) {
      AnswerActionNotAvailable("SetStatus", response);
      return;
    }
    const std::string rufname = GetParam("rufname", request);
    if (!rufname.empty() && !UnitAllowed(rufname, session, response)) return;
    // A status that could not be stored is not answered as set.
    if (!setStatus(rufname, GetParam("status", request), session ? session->Value("benutzer") : std::string())) {
      response.SetStatus(500);
      response.SetText("Fehler: Die Daten wurden nicht gespeichert.");
      return;
    }
    response.SetText("OK");
  }
}

}  // namespace

const std::vector<NamedAction>& NamedActions() { return kNamedActions; }

// Takes handlers only for table words not marked as core: "emdispo" is accepted, while "saverm" or
// an unknown word returns false and changes nothing. A second call for the same word replaces the
// first handler.
bool SetActionHandler(std::string_view word, ActionHandler handler) {
  const NamedAction* a = FindAction(word);
  if (!a || a->core) return false;
  Slots()[std::string(word)] = std::move(handler);
  return true;
}

// Tells whether doaction would find code for the word, without running it. Core words count as
// available, except that setstatus needs its hook; the others need a slot that is not empty. The
// word is not lowered here, so it must be passed in lower case.
bool ActionAvailable(std::string_view word) {
  const NamedAction* a = FindAction(word);
  if (!a) return false;
  if (a->core) return word != "setstatus" || static_cast<bool>(ActionModuleHooks().SetStatus);
  auto it = Slots().find(word);
  return it != Slots().end() && it->second;
}

// Handed out by reference, so a module sets its hook by assigning to the member; the same object
// is read on each setstatus.
ActionHooks& ActionModuleHooks() {
  static ActionHooks hooks;
  return hooks;
}

// Goes back to the state before any module registered: module actions and setstatus answer 501
// again, and the other core words keep working.
void ResetActionHandlers() {
  Slots().clear();
  ActionModuleHooks() = ActionHooks{};
}

void doaction(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string word = text::AsciiLower(GetRouteParam("action", request));
    // The right is checked before Saveform and the handlers, so a refused action has stored
    // nothing. The word is already lowered, so writing it in capitals leads to the same check.
    if (!ActionPermitted(CurrentWebContext().ProgramFolder(), session, word)) {
      response.SetText(std::string(kActionRefusal));
      return;
    }
    // True means that the request is dealt with; going on would run an action on top of it.
    if (Saveform(request, response, session)) return;
    const NamedAction* a = FindAction(word);
    // An unknown word ends here with the response left as it is; only a known action without code
    // gets the 501.
    if (!a) return;
    if (a->core) {
      RunCoreAction(word, request, response, session);
      return;
    }
    auto it = Slots().find(word);
    // A handler that was set but is empty counts as missing; calling an empty std::function would
    // throw.
    if (it == Slots().end() || !it->second) {
      AnswerActionNotAvailable(a->handler, response);
      return;
    }
    it->second(request, response, session);
  } catch (const std::exception& e) {
    // Errors of all the steps above end here in the log and do not reach the caller. The response
    // keeps whatever had been set before the throw.
    addlogsync(std::string("Fehler doaction (") + e.what() + ")");
  }
}

}  // namespace vek
