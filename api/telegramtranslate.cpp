/*
 * Routes telegrams, texts of fields split by "|", to WebSocket events. TranslateTelegram catches
 * failures around Translate, which strips the task mark, drops the interface's own telegrams and
 * picks a handler by the first field: Operation for "EINSATZ", Change for "UPDATE", with Unit
 * below it for "EMITTEL". The handlers test the send switch before any database look-up or
 * sending, and choose the recipients by operation, role, unit or broadcast. A kind or art that
 * matches no branch is dropped without a log line.
 */
#include "api/telegramtranslate.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "api/apikonfig.h"
#include "api/freigaberolle.h"
#include "api/retriedstatements.h"
#include "api/wsregistry.h"
#include "api/wssenders.h"
#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/telegramsender.h"
#include "core/wholenumber.h"

namespace vek {

namespace {

constexpr std::string_view kUser = "API_Master";

// Holds the split telegram and offers two ways to read it: operator[] raises for a missing field,
// which ends up in the log of TranslateTelegram, while Get returns empty text for fields that may
// be absent. The constructor refuses an empty telegram, so Last has a field to return.
class Fields {
 public:
  explicit Fields(const std::string& telegram) : f_(SplitText(telegram, '|')) {
    if (telegram.empty() || f_.empty()) throw std::runtime_error("Das Telegramm ist leer");
  }
  std::size_t size() const { return f_.size(); }
  const std::string& operator[](std::size_t i) const {
    if (i >= f_.size())
      throw std::out_of_range("Feld " + std::to_string(i) + " fehlt (" +
                              std::to_string(f_.size()) + " Felder)");
    return f_[i];
  }
  // The field, or empty when the telegram is shorter.
  std::string_view Get(std::size_t i) const { return i < f_.size() ? f_[i] : std::string_view(); }
  const std::string& Last() const { return f_.back(); }

 private:
  std::vector<std::string> f_;
};

bool On(std::string_view key) { return CurrentAPIKonfig().Switch(key); }

// The event's last argument stays empty here; unit status events carry a value there and call
// BuildWSEvent directly.
std::string Event(std::string_view typ, std::string_view art, std::string_view key) {
  return BuildWSEvent(typ, art, key, kUser, "");
}

// The first column of the statement's first row as text, "" without a row;
// value bound to :param1.
std::string Lookup(std::string_view sql, long long value) {
  return RunRetried([&](Connection& con) {
    auto q = OpenQuery(con, sql, {DbValue(value)});
    return q->Eof() ? std::string() : q->Field(0).AsString();
  });
}

// Tells a changed row from a deleted one. An id that is no whole number counts as not existing,
// without a query. The table name goes into the statement as text, so it must be a constant of the
// code.
bool RowExists(std::string_view table, const std::string& id) {
  const auto n = ParseWholeNumber(id);
  if (!n) return false;
  const std::string sql = "SELECT 1 FROM " + std::string(table) + " WHERE id = :param1";
  return RunRetried(
      [&](Connection& con) { return !OpenQuery(con, sql, {DbValue(static_cast<long long>(*n))})->Eof(); });
}

// The operation a section belongs to, needed because section telegrams name the section alone.
// Empty when the id is no whole number or the section has no row.
std::string SectionOperation(const std::string& section) {
  const auto n = ParseWholeNumber(section);
  if (!n) return {};
  return Lookup("SELECT Einsatznummer FROM einsatzabschnitte WHERE id = :param1",
                static_cast<long long>(*n));
}

void Operation(const Fields& f) {
  const std::string_view art = f.Get(1);
  const std::string& enr = f[2];
  if (art == "NEW") {
    if (On("SEinsatz")) SendWSToOperation(Event("EINSATZ", "NEW", enr), enr);
  } else if (art == "UPDATE") {
    // ABSCHL needs both switches. With SEAbschl off the closing is not sent as an UPDATE instead,
    // because the else belongs to the test of the field.
    if (f.size() >= 4 && f[3] == "ABSCHL") {
      if (On("SEinsatz") && On("SEAbschl")) SendWSToOperation(Event("EINSATZ", "ABSCHL", enr), enr);
    } else if (On("SEinsatz")) {
      SendWSToOperation(Event("EINSATZ", "UPDATE", enr), enr);
    }
  } else if (art == "RUECKM") {
    if (On("SRueck")) SendWSToOperation(Event("EINSATZ", "RUECKM", enr), enr);
  } else if (art == "FREIGABE") {
    // Goes to the role of the release in field 3, not to the operation's recipients, and is
    // announced as NEW because the operation is new to that role.
    if (On("SEinsatz")) SendWSToRole(Event("EINSATZ", "NEW", enr), QueryFreigabeRolle(f[3]));
  } else if (art == "VERLAUF") {
    if (On("SVerlauf")) SendWSToOperation(Event("EINSATZ", "VERLAUF", enr), enr);
  } else if (art == "MASSN") {
    if (On("SMass")) SendWSToOperation(Event("EINSATZ", "MASSN", enr), enr);
  } else if (art == "RESSOURCE") {
    if (!On("SRess")) return;
    // The telegram does not say whether the row was written or deleted, so the table decides. A
    // row still there is announced by field 3; for a deleted one field 4 is sent, and a telegram
    // without it raises.
    if (RowExists("ressourcen_einsatz", f[3]))
      SendWSToOperation(Event("EINSATZ", "RESSOURCE", f[3]), enr);
    else
      SendWSToOperation(Event("EINSATZ", "DELRESSOURCE", f[4]), enr);
  } else if (art == "PAT") {
    if (!On("SPat")) return;
    // Here the form of field 3 decides, without a query: "15" gives PAT, text that is no whole
    // number gives DELPAT.
    const bool id = ParseWholeNumber(f[3]).has_value();
    SendWSToOperation(Event("EINSATZ", id ? "PAT" : "DELPAT", f[3]), enr);
  } else if (art == "FOTO") {
    if (On("SFoto")) SendWSToOperation(Event("EINSATZ", "FOTO", enr), enr);
  }
}

// Works on telegrams like "UPDATE|EMITTEL|NEF 1|DISPO": field 2 is the call sign, field 3 what
// happened. Shorter ones are ignored rather than raised as an error.
void Unit(const Fields& f) {
  if (f.size() < 4) return;
  const std::string& ruf = f[2];
  const std::string& what = f[3];
  if (what == "DISPO") {
    if (!On("SEMDisp")) return;
    SendWSToUnit(Event("EM", "DISPO", ruf), ruf);
    PushNewOperations();
  } else if (what == "ENTZOGEN") {
    // Broadcast, unlike the other unit events here, which go through SendWSToUnit.
    if (On("SEMDisp")) BroadcastWS(Event("EM", "ENTZOGEN", ruf));
  } else if (what == "EA" || what == "BES" || what == "BESEA") {
    if (!On("SEMBesEa")) return;
    const std::string_view art = what == "EA" ? "ABSCHNITT" : what == "BES" ? "BESATZUNG" : "BESEA";
    SendWSToUnit(Event("EM", art, ruf), ruf);
  }
}

void Change(const Fields& f) {
  const std::string_view art = f.Get(1);
  if (art == "EMITTEL") {
    Unit(f);
  } else if (art == "ABSCHNITT") {
    if (On("SAbschn")) SendWSToOperation(Event("EINSATZ", "ABSCHNITT", f[2]), SectionOperation(f[2]));
  } else if (art == "EA_SCHADEN") {
    if (!On("SScha")) return;
    // Read before the row test because both outcomes are sent to the section's operation.
    const std::string enr = SectionOperation(f[2]);
    if (RowExists("ea_schaeden", f[3]))
      SendWSToOperation(Event("EINSATZ", "SCHADEN", f[3]), enr);
    else
      SendWSToOperation(Event("EINSATZ", "DELSCHADEN", f[4]), enr);
  } else if (art == "LAGEKARTE") {
    if (On("SLagekarte")) BroadcastWS(Event("LAGEKARTE", "LAYER", "0"));
  } else if (art == "EMGEOPOS") {
    if (!On("SEMPos")) return;
    const std::string event = RunRetried([&](Connection& con) { return BuildWSPositionEvent(con, f[2]); });
    // No unit of that call sign: nothing to announce (an empty text is no JSON).
    if (!event.empty()) BroadcastWS(event);
  }
}

// The interface marks every telegram of a new operation or a dispatch; the
// automatic tasks' among them ("EINSATZ|UPDATE|7_MASTER",
// "UPDATE|EMITTEL|NEF 1|DISPO_MASTER") carry the mark in their last field.
// The interface sent no event for those: they are read without the mark.
std::string Unmarked(const std::string& telegram) {
  constexpr std::string_view kMark = "_MASTER";
  const std::string_view t = telegram;
  // "API_MASTER" as a whole field also ends in the mark, so it is exempt; cutting it to "API"
  // would hide it from the check in Translate. "EINSATZ|UPDATE|7_MASTER" becomes
  // "EINSATZ|UPDATE|7", so the operation number reads "7".
  if (!t.ends_with(kMark) || t == "API_MASTER" || t.ends_with("|API_MASTER")) return telegram;
  return telegram.substr(0, telegram.size() - kMark.size());
}

void Translate(const std::string& telegram) {
  const Fields f(Unmarked(telegram));
  if (f.Last() == "API_MASTER") return;
  const std::string_view kind = f.Get(0);
  if (kind == "EINSATZ") {
    Operation(f);
  } else if (kind == "UPDATE") {
    Change(f);
  } else if (kind == "EM") {
    if (On("SEMStatus")) BroadcastWS(BuildWSEvent("EM", "STATUS", f[1], kUser, f[2]));
  } else if (kind == "MAP" && f.Get(1) == "UPDATE" && f.Get(2) == "LAYER") {
    BroadcastWS(Event("LAGEKARTE", "LAYER", "0"));
  }
}

}  // namespace

// Being noexcept, it would end the process if an exception left it, hence the second catch for
// types outside std::exception. The telegram is logged as an excerpt of the original text, mark
// included.
void TranslateTelegram(const std::string& telegram) noexcept {
  try {
    Translate(telegram);
  } catch (const std::exception& e) {
    addlogsync("[ERROR] [API-Telegramm] (" + LogExcerpt(telegram) + "):" + LogExcerpt(e.what()));
  } catch (...) {
    addlogsync("[ERROR] [API-Telegramm] (" + LogExcerpt(telegram) + "):unbekannter Fehler");
  }
}

void SubscribeEMStatus() {
  if (On("SEMStatus")) SendTelegram("SUBSCRIBE|EM|1");
}

}  // namespace vek
