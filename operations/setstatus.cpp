// setstatus: a unit's status set by hand in the browser.
#include <exception>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/serveroptions.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/einsatzmittel.h"
#include "operations/statuschange.h"
#include "operations/statusoptions.h"
#include "operations/statusrules.h"

namespace vek {

// The result is false just when an exception was caught. An empty call sign or a text that is no
// status character gives true, although nothing was set.
bool SetStatus(const std::string& rufname, const std::string& status, const std::string& user) {
  try {
    if (rufname.empty()) return true;
    if (!statusrules::IsStatusCharacter(status)) {
      addlogsync("Status \"" + LogExcerpt(TelegramValue(status)) + "\" für EM " + LogExcerpt(TelegramValue(rufname)) +
                 " ist kein Statuszeichen und wurde nicht gesetzt.");
      return true;
    }
    // The order and the shown statuses as loaded at start, the others now.
    const auto options = PublishedServerOptions();
    StatusChangeRules rules;
    rules.order = options->StatusReihenfolge;
    rules.shown = options->DargestellteStatus;
    rules.suppressed = GetOption(kOptUnterdrStatus, kDefUnterdrStatus);
    // The lambda looks an option up at the moment the change asks for it, such as the plain
    // wording of a status.
    rules.option = [](const std::string& name, const std::string& def) { return GetOption(name, def); };
    // These mark the change as made by hand: kanal goes into the HISTORY row, manuell into the
    // _MANUELL column beside the time stamp, and syslog adds a log line to the operation under the
    // user's name.
    rules.kanal = "man.";
    rules.manuell = 1;
    rules.syslog = true;
    rules.syslogUser = user;
    rules.countUnitRows = options->bSetEinsatzBeendetS1;
    auto con = NewConnection();
    // The lambda is called after the transaction has ended, so an exception while sending gives
    // false with the status already stored.
    ChangeUnitStatus(*con, rufname, status, rules, [](std::string telegram) { SendTelegram(telegram); });
    return true;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei SetStatus: ") + e.what());
    return false;
  }
}

}  // namespace vek
