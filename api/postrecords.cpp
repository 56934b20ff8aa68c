// The POST endpoints of an operation's records, on the common road of
// api/posthandler.h: per record written or deleted its telegrams and its
// event (Typ EINSATZ) to the roles released for the record's operation, in
// the order of the records.
#include <functional>

#include "api/inboundeinsatzdaten.h"
#include "api/postendpoints.h"
#include "api/posthandler.h"
#include "api/wsregistry.h"
#include "core/telegramtext.h"

namespace vek {

namespace {

using Kind = Announcement::Kind;

// What one record's keys announce.
using RecordAnnouncer =
    std::function<void(const InboundRowKeys& k, const APICaller& caller, Announcements& out)>;

// Adds the sender field here, so callers pass the text without it: "EINSATZ|VERLAUF|17" goes out
// as "EINSATZ|VERLAUF|17|API_MASTER".
void Telegram(Announcements& out, const std::string& text) {
  out.push_back({Kind::kTelegram, text + "|API_MASTER", {}});
}

// Two keys with different jobs: key is what the event's text names, while k.operation decides who
// receives it. A patient's event thus names the patient record but goes to the connections of its
// operation.
void Event(Announcements& out, const InboundRowKeys& k, const APICaller& caller, std::string_view art,
           const std::string& key) {
  out.push_back({Kind::kToOperation, BuildWSEvent("EINSATZ", art, key, caller.user, ""), k.operation});
}

// Builds an endpoint's writer from a table and an announcer. The announcer is called once per key
// set that WriteRecords hands back, inside the transaction, so it may only queue into out and must
// not send anything itself. The key list is local and starts empty at each run.
PostWriter Writer(InboundTable table, RecordAnnouncer announce) {
  return [table, announce = std::move(announce)](Connection& con, const std::string& body,
                                                 const APICaller& caller, Announcements& out) {
    std::vector<InboundRowKeys> written;
    WriteRecords(con, body, table, written, caller.user, caller.ort);
    for (const InboundRowKeys& k : written) announce(k, caller, out);
  };
}

// The counterpart of Writer for deletions, with the same announcing loop. DeleteRecords is given
// the caller's place but not the user; the user still appears in the events through the announcer.
PostWriter Deleter(InboundTable table, RecordAnnouncer announce) {
  return [table, announce = std::move(announce)](Connection& con, const std::string& body,
                                                 const APICaller& caller, Announcements& out) {
    std::vector<InboundRowKeys> deleted;
    DeleteRecords(con, body, table, deleted, caller.ort);
    for (const InboundRowKeys& k : deleted) announce(k, caller, out);
  };
}

using Keys = InboundRowKeys;

// One telegram, then the event of the art with the key member named.
RecordAnnouncer TelegramAndEvent(std::function<std::string(const Keys&)> telegram, std::string art,
                                 std::string Keys::*key) {
  // The pointer to member is stored and applied to each record later: &Keys::id makes the event
  // name k.id, &Keys::operation makes it name k.operation.
  return [telegram = std::move(telegram), art = std::move(art), key](const Keys& k, const APICaller& caller,
                                                                     Announcements& out) {
    Telegram(out, telegram(k));
    Event(out, k, caller, art, k.*key);
  };
}

// Feedback messages, journal entries and measures: "EINSATZ|<word>|<n>",
// event <word> with the operation number.
RecordAnnouncer ByOperation(const std::string& word) {
  // The word serves as both telegram field and event art: "RUECKM" with operation 17 gives the
  // telegram "EINSATZ|RUECKM|17|API_MASTER" and an event of art RUECKM with key 17. The inner
  // lambda copies the word because it outlives this call.
  return TelegramAndEvent([word](const Keys& k) { return "EINSATZ|" + word + "|" + k.operation; }, word,
                          &Keys::operation);
}

// The record's UNIQUE_ID comes from the sender: through the telegram
// builder, so that it stays one field.
std::string DamageTelegram(const Keys& k) {
  // Used for both writing and deleting damages, so the telegram is the same in both cases; only
  // the event's art, SCHADEN or DELSCHADEN, tells them apart.
  return BuildTelegram({"UPDATE", "EA_SCHADEN", k.section, k.id, k.uniqueId});
}

// Begins like the telegram for a written resource, with operation and id, and adds the unique id
// as a further field.
std::string ResourceDeletedTelegram(const Keys& k) {
  return BuildTelegram({"EINSATZ", "RESSOURCE", k.operation, k.id, k.uniqueId});
}

// Carries the unique id where the telegram for a written patient carries the id, so the last field
// before the sender differs in meaning between the two.
std::string PatientDeletedTelegram(const Keys& k) {
  return BuildTelegram({"EINSATZ", "PAT", k.operation, k.uniqueId});
}

}  // namespace

void RegisterRecordPostEndpoints() {
  using T = InboundTable;
  // Three announcements per section, in this order: for section 5 of operation 17 the telegram
  // "UPDATE|ABSCHNITT|5", the event with key 5, then the telegram "EINSATZ|ABSCHNITTE|17", each
  // telegram with the sender added.
  const auto sections = [](const Keys& k, const APICaller& c, Announcements& out) {
    Telegram(out, "UPDATE|ABSCHNITT|" + k.id);
    Event(out, k, c, "ABSCHNITT", k.id);
    Telegram(out, "EINSATZ|ABSCHNITTE|" + k.operation);
  };
  // A photo also announces the operation's VERLAUF, and its event names the operation; the photo's
  // own id appears only in the first telegram.
  const auto photos = [](const Keys& k, const APICaller& c, Announcements& out) {
    Telegram(out, "EINSATZ|FOTO|" + k.operation + "|" + k.id);
    Telegram(out, "EINSATZ|VERLAUF|" + k.operation);
    Event(out, k, c, "FOTO", k.operation);
  };
  const auto numberAndId = [](std::string word) {
    // Holds its own copy of the word, since the returned function is kept by the endpoint's
    // handler long after this registration has ended. "PAT" with operation 17 and id 3 gives
    // "EINSATZ|PAT|17|3".
    return [word](const Keys& k) { return "EINSATZ|" + word + "|" + k.operation + "|" + k.id; };
  };
  RegisterPostHandler("/api/postrueckmeldungen", "IncomingRückmeldung",
                      Writer(T::kRueckmeldungen, ByOperation("RUECKM")));
  RegisterPostHandler("/api/posteinsatzverlauf", "IncomingEinsatzverlauf",
                      Writer(T::kEinsatzverlauf, ByOperation("VERLAUF")));
  RegisterPostHandler("/api/postmassnahmen", "IncomingMassnahme",
                      Writer(T::kMassnahmen, ByOperation("MASSN")));
  RegisterPostHandler("/api/posteinsatzabschnitte", "IncomingEinsatzabschnitt",
                      Writer(T::kEinsatzabschnitte, sections));
  RegisterPostHandler(
      "/api/postressourcen", "IncomingRessource",
      Writer(T::kRessourcenEinsatz, TelegramAndEvent(numberAndId("RESSOURCE"), "RESSOURCE", &Keys::id)));
  RegisterPostHandler("/api/postschaeden", "IncomingSchaden",
                      Writer(T::kEaSchaeden, TelegramAndEvent(DamageTelegram, "SCHADEN", &Keys::id)));
  RegisterPostHandler("/api/postpatienten", "IncomingPatient",
                      Writer(T::kPatienten, TelegramAndEvent(numberAndId("PAT"), "PAT", &Keys::id)));
  RegisterPostHandler("/api/postfoto", "IncomingFoto", Writer(T::kEinsatzFotos, photos));
  // The three deletion endpoints name the record in their events by its unique id, while the
  // matching post endpoints use the id. A receiver must tell the two apart by the event's art.
  RegisterPostHandler(
      "/api/delschaeden", "SchadenEntfernung",
      Deleter(T::kEaSchaeden, TelegramAndEvent(DamageTelegram, "DELSCHADEN", &Keys::uniqueId)));
  RegisterPostHandler("/api/delressourcen", "RessourcenEntfernung",
                      Deleter(T::kRessourcenEinsatz,
                              TelegramAndEvent(ResourceDeletedTelegram, "DELRESSOURCE", &Keys::uniqueId)));
  RegisterPostHandler(
      "/api/delpatienten", "PatientenEntfernung",
      Deleter(T::kPatienten, TelegramAndEvent(PatientDeletedTelegram, "DELPAT", &Keys::uniqueId)));
}

}  // namespace vek
