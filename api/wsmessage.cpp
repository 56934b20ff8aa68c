#include "api/wsmessage.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "api/apikonfig.h"
#include "api/inboundunits.h"
#include "api/mastertelegram.h"
#include "api/rolerights.h"
#include "api/wsregistry.h"
#include "api/wssenders.h"
#include "core/db_helpers.h"
#include "core/json.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/telegramsender.h"
#include "core/unitrights.h"
#include "core/wholenumber.h"

namespace vek {

namespace {

// The members a relayed status and a relayed position carry; any other
// member (a claimed "Benutzer", say) is the sender's word only and is not
// passed on.
constexpr std::array<std::string_view, 4> kStatusMembers = {"Typ", "Art", "Rufname", "Status"};
constexpr std::array<std::string_view, 6> kPositionMembers = {"Typ", "Art", "Rufname", "KoordX", "KoordY", "Zeit"};

// A position's Zeit is passed on only as the time it was read as (whole
// seconds): any other value is left out.
bool ProvedMember(const JsonMember& m) {
  if (m.name != "Zeit") return true;
  constexpr std::size_t kSecondsLength = 20;
  return (m.value.IsNumber() || m.value.IsString()) && m.value.text().size() <= kSecondsLength &&
         ParseWholeNumber(m.value.text()).has_value();
}

// The text to pass on: the received text itself when it holds those
// members only, each once; otherwise the members read from it (the first
// of each name, in the order they came), written as the channel writes
// its events.
template <std::size_t N>
std::string RelayedText(const JsonValue& doc, const std::string& text, const std::array<std::string_view, N>& keep) {
  // The first member of each name is the one read; a later one of the
  // same name is left out.
  std::unordered_set<std::string_view> named;
  std::vector<const JsonMember*> kept;
  for (const JsonMember& m : doc.members()) {
    if (!named.insert(m.name).second) continue;
    if (std::find(keep.begin(), keep.end(), m.name) != keep.end() && ProvedMember(m)) kept.push_back(&m);
  }
  if (kept.size() == doc.members().size()) return text;
  std::string out = "{";
  for (const JsonMember* m : kept) {
    if (out.size() > 1) out += ",";
    out += "\"" + m->name + "\": " + m->value.ToJson();
  }
  out += "}";
  return WSEventText(out);
}

// Only a unit of EINSATZMITTEL has a status or a position: a message for
// any other call sign is refused before anything is written or passed on.
void RequireUnit(Connection& con, const std::string& rufname) {
  if (rufname.empty() || !ReadUnitHolder(con, rufname))
    throw std::runtime_error("Das Einsatzmittel \"" + LogExcerpt(rufname) + "\" ist nicht vorhanden");
}

// Status and position act only on a unit the sender's role may act on; a
// refused message is neither written nor passed on.
void Status(const TwsConnection& sender, const JsonValue& doc, const std::string& text) {
  const std::string rufname = JSONValueText(&doc, "Rufname", "");
  std::vector<std::string> telegrams;
  {
    auto con = NewConnection();
    RequireUnit(*con, rufname);
    if (!RoleMayActOnUnitNamed(*con, sender.Benutzerrolle, rufname)) return;
    ApplyEMStatus(*con, rufname, JSONValueText(&doc, "Status", ""), telegrams);
  }
  BroadcastWS(RelayedText(doc, text, kStatusMembers));
  for (const std::string& t : telegrams) SendTelegram(MasterTelegram(t));
}

void Position(const TwsConnection& sender, const JsonValue& doc, const std::string& text) {
  const std::string rufname = JSONValueText(&doc, "Rufname", "");
  std::string telegram;
  {
    auto con = NewConnection();
    RequireUnit(*con, rufname);
    if (!RoleMayActOnUnitNamed(*con, sender.Benutzerrolle, rufname)) return;
    telegram = ApplyEMPosition(*con, text);
  }
  BroadcastWS(RelayedText(doc, text, kPositionMembers));
  if (!telegram.empty()) SendTelegram(MasterTelegram(telegram));
}

void Receipt(const TwsConnection& sender, const JsonValue& doc) {
  const JsonValue* member = doc.Member("Enr");
  const std::optional<std::int64_t> enr =
      member && (member->IsNumber() || member->IsString()) ? ParseWholeNumber(member->text()) : std::nullopt;
  if (!enr) throw std::runtime_error("Die Quittung nennt keine Einsatznummer");
  bool done = false;
  {
    auto con = NewConnection();
    done = ApplyQuittung(*con, sender.Benutzername, sender.Benutzerrolle, *enr);
  }
  if (!done) return;
  const std::string n = std::to_string(*enr);
  SendTelegram("EINSATZ|ACK|" + n);
  SendTelegram("EINSATZ|RUECKM|" + n + "|API_MASTER");
}

}  // namespace

void ProcessWSMessage(const std::string& guid, const std::string& text) noexcept {
  try {
    const APIKonfig& konfig = CurrentAPIKonfig();
    if (konfig.Level == 1) addlogsync("[DEBUG] Incoming WS message: " + LogExcerpt(text));
    // Only a connection of the registry has a user and a role: one with its
    // token in the URL receives broadcasts and sends nothing.
    const std::optional<TwsConnection> sender = wsRegistry().Find(guid);
    if (!sender) throw std::runtime_error("Die Verbindung " + guid + " ist nicht angemeldet");
    // A text that is not JSON at all counts as an object without members.
    const std::optional<JsonValue> doc = ParseJson(text);
    if (!doc) return;
    if (!doc->IsObject()) throw std::runtime_error("Die Nachricht ist kein JSON-Objekt");
    const std::string typ = JSONValueText(&*doc, "Typ", "");
    const std::string art = JSONValueText(&*doc, "Art", "");
    if (typ == "EM" && art == "STATUS") {
      if (konfig.Switch("REMStatus")) Status(*sender, *doc, text);
    } else if (typ == "EM" && art == "POS") {
      if (konfig.Switch("REMPos")) Position(*sender, *doc, text);
    } else if (typ == "EINSATZ" && art == "ACK") {
      Receipt(*sender, *doc);
    }
  } catch (const std::exception& e) {
    try {
      addlogsync(std::string("Fehler bei Empfang von WS-Daten: ") + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace vek
