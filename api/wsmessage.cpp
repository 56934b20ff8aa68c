#include "api/wsmessage.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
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
#include "core/wholenumber.h"

namespace vek {

namespace {

// Status and position act only on a unit the sender's role may act on; a
// refused message is neither written nor passed on.
void Status(const TwsConnection& sender, const JsonValue& doc, const std::string& text) {
  const std::string rufname = JSONValueText(&doc, "Rufname", "");
  std::vector<std::string> telegrams;
  {
    auto con = NewConnection();
    if (!RoleMayActOnUnitNamed(*con, sender.Benutzerrolle, rufname)) return;
    ApplyEMStatus(*con, rufname, JSONValueText(&doc, "Status", ""), telegrams);
  }
  BroadcastWS(text);
  for (const std::string& t : telegrams) SendTelegram(MasterTelegram(t));
}

void Position(const TwsConnection& sender, const JsonValue& doc, const std::string& text) {
  std::string telegram;
  {
    auto con = NewConnection();
    if (!RoleMayActOnUnitNamed(*con, sender.Benutzerrolle, JSONValueText(&doc, "Rufname", ""))) return;
    telegram = ApplyEMPosition(*con, text);
  }
  BroadcastWS(text);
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
