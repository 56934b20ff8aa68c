/*
 * Writers for units and events: dispatch, withdrawal, crew and section changes, and event records.
 * Each writes through the connection it is given and queues telegrams and WebSocket events for the
 * units concerned, to go out after the commit. The three crew and section endpoints share one
 * writer built by UnitRecords and differ only in the words given to it.
 */
#include "api/postendpoints_units.h"

#include "api/apikonfig.h"
#include "api/freigabecheck.h"
#include "api/inboundunits.h"
#include "api/mastertelegram.h"
#include "api/posthandler.h"
#include "api/wsregistry.h"
#include "core/telegramtext.h"

namespace vek {

namespace {

using Kind = Announcement::Kind;

void DispoEM(Connection& con, const std::string& body, const APICaller& caller, Announcements& out) {
  const APIKonfig& konfig = CurrentAPIKonfig();
  std::vector<std::string> telegrams;
  const std::vector<std::string> dispatched =
      ApplyEMDispo(con, body, telegrams, caller.user, caller.ort, konfig.Switch("DispoToRueck"), konfig.RueckMeldeweg);
  for (const std::string& t : telegrams) out.push_back({Kind::kTelegram, MasterTelegram(t), {}});
  // One event per request, for the first unit dispatched; an empty body
  // names an empty call sign, a body of which nothing was dispatched none.
  std::vector<std::string> rufnamen;
  CollectRufnamen(body, rufnamen);
  // With call signs A and B in the body and only B dispatched, the event names B. With both named
  // and none dispatched there is no event. With no call sign in the body the event goes out with
  // an empty one.
  if (rufnamen.empty() || !dispatched.empty()) {
    const std::string first = dispatched.empty() ? std::string() : dispatched.front();
    out.push_back({Kind::kToUnit, BuildWSEvent("EM", "DISPO", first, caller.user, ""), first});
  }
  // Queued last and in every case, so the pending releases are pushed after this request's
  // telegrams and unit event.
  out.push_back({Kind::kPushNewOperations, {}, {}});
}

void PostEMEntzug(Connection& con, const std::string& body, const APICaller& caller, Announcements& out) {
  std::vector<std::string> rufnamen;
  WithdrawEM(con, body, rufnamen, caller.ort);
  // The call signs announced are those WithdrawEM handed back, not a separate reading of the body.
  // Each gives a telegram and then an event to every connection.
  for (const std::string& cs : rufnamen) {
    out.push_back({Kind::kTelegram, BuildTelegram({"UPDATE", "EMITTEL", cs, "ENTZOGEN", "API_MASTER"}), {}});
    out.push_back({Kind::kBroadcast, BuildWSEvent("EM", "ENTZOGEN", cs, caller.user, ""), {}});
  }
}

// The crew and section endpoints: the records, then per record written
// its call sign's telegram and event (a skipped record announces nothing).
PostWriter UnitRecords(std::string_view mode, std::string_view telegramWord, std::string_view eventArt) {
  // The lambda keeps string views, not copies, and lives as long as the endpoint table. The words
  // must therefore outlive it; the callers pass string literals, which do. A temporary string here
  // would leave dangling views.
  return [mode, telegramWord, eventArt](Connection& con, const std::string& body, const APICaller& caller,
                                        Announcements& out) {
    const std::vector<std::size_t> written =
        WriteEMRecords(con, body, UnitTable::kEinsatzmittel, true, true, mode, caller.user, caller.ort);
    std::vector<std::string> rufnamen;
    CollectRufnamen(con, body, rufnamen);
    // written holds positions in the list of call signs: positions 0 and 2 with the call signs A,
    // B and C announce A and C, and B stays silent.
    for (const std::size_t i : written) {
      // Keeps a position beyond the collected call signs from reading past the end; such a record
      // is not announced.
      if (i >= rufnamen.size()) continue;
      const std::string& cs = rufnamen[i];
      out.push_back({Kind::kTelegram, BuildTelegram({"UPDATE", "EMITTEL", cs, telegramWord, "API_MASTER"}), {}});
      out.push_back({Kind::kToUnit, BuildWSEvent("EM", eventArt, cs, caller.user, ""), cs});
    }
  };
}

// The caller is not used: mode, user and place are passed on empty. One general telegram stands
// for the whole body, whatever the number of records, and no WebSocket event is queued.
void PostEreignisse(Connection& con, const std::string& body, const APICaller& /*caller*/, Announcements& out) {
  WriteEMRecords(con, body, UnitTable::kEreignisse, true, false, "", "", "");
  out.push_back({Kind::kTelegram, "UPDATE|EREIGNIS|API_MASTER", {}});
}


}  // namespace

void RegisterUnitPostEndpoints() {
  RegisterPostHandler("/api/postereignisse", "IncomingEreigniss", PostEreignisse);
  RegisterPostHandler("/api/dispoem", "DispoEM", DispoEM);
  RegisterPostHandler("/api/postementz", "IncomingEinsatzmittelEntzug", PostEMEntzug);
  // The first word is the mode given to WriteEMRecords, the second the telegram's word, the third
  // the event's art.
  RegisterPostHandler("/api/postemabschnitt", "IncomingEinsatzmittelAbschnitt",
                       UnitRecords("ABSCHNITT", "EA", "ABSCHNITT"));
  RegisterPostHandler("/api/postembesatzung", "IncomingEinsatzmittelBesatzung",
                       UnitRecords("BESATZUNG", "BES", "BESATZUNG"));
  RegisterPostHandler("/api/postembesea", "IncomingEinsatzmittelBesatzungAbschnitt",
                       UnitRecords("BESEA", "BESEA", "BESEA"));
}

}  // namespace vek
