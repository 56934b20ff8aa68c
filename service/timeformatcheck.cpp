/*
 * Formats the current time in a locale and judges from the characters whether time and date look
 * German. If they do not, checkTimeFormat logs a warning, stores it through the sink and announces
 * the stored row's ID by telegram, in that order, since the telegram needs the ID. The overload
 * with a pool ties the sink to the database and the telegram link.
 */
#include "service/timeformatcheck.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <stdexcept>

#include "core/db.h"
#include "core/logfile.h"
#include "service/telegramlink.h"

namespace vek {

namespace {

// A locale object for LC_TIME, freed on scope exit.
class TimeLocale {
 public:
  explicit TimeLocale(const std::string& name) {
    loc_ = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
    // An unknown locale name falls back to "C", whose date has slashes, such as 12/31/24, and so
    // counts as not German.
    if (!loc_) loc_ = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  ~TimeLocale() {
    if (loc_) freelocale(loc_);
  }
  TimeLocale(const TimeLocale&) = delete;
  TimeLocale& operator=(const TimeLocale&) = delete;
  locale_t get() const { return loc_; }

 private:
  locale_t loc_ = static_cast<locale_t>(0);
};

std::string Format(const std::tm& tm, const char* fmt, locale_t loc) {
  if (!fmt || !*fmt) return {};
  char buf[256];
  std::size_t n = strftime_l(buf, sizeof buf, fmt, &tm, loc);
  // strftime_l gives 0 when the result does not fit, which makes this an empty string.
  return std::string(buf, n);
}

}  // namespace

std::string RegionalFormatWarning() {
  std::string text =
      "ACHTUNG: Das Regionsformat Ihres Windowssystems steht für den Systembenutzer noch nicht "
      "auf dem deutschen Länderschema. Bitte stellen Sie dies entsprechend um. Siehe dazu: ";
  text += kRegionalFormatHelpUrl;
  return text;
}

RegionalSample FormatRegionalSample(clock::TimePoint t, const std::string& localeName) {
  TimeLocale loc(localeName);
  std::tm tm = clock::LocalTime(t);
  RegionalSample s;
  if (!loc.get()) return s;
  s.time = Format(tm, nl_langinfo_l(T_FMT, loc.get()), loc.get());
  s.date = Format(tm, nl_langinfo_l(D_FMT, loc.get()), loc.get());
  return s;
}

// Tests only for signs of other formats: "02:30:00 PM" fails on the M and "2024-12-31" on the
// hyphen, while "14:30:00" with "31.12.2024" passes.
bool IsRegionalFormatGerman(const RegionalSample& sample) {
  for (char c : sample.time) {
    if (c == 'm' || c == 'M') return false;
  }
  return sample.date.find_first_of("-/") == std::string::npos;
}

bool checkTimeFormat(const SystemMessageSink& sink, const std::string& localeName) {
  if (IsRegionalFormatGerman(FormatRegionalSample(clock::Now(), localeName))) return true;
  const std::string warning = RegionalFormatWarning();
  // Logged before the insert, so the warning is on record even if storing it raises.
  if (TLogFile* log = ServiceLog()) log->Add(3, warning);
  if (!sink.insert) throw std::runtime_error("Systemmeldung kann nicht gespeichert werden");
  std::string id = sink.insert(warning);
  if (id.empty()) throw std::runtime_error("Systemmeldung wurde ohne ID gespeichert");
  if (sink.send) sink.send("UPDATE|SYSMESSAGE|" + id);
  return false;
}

std::string InsertSystemMessage(const std::string& meldung, DbPool* pool) {
  std::unique_ptr<Connection> con = NewConnection(pool);
  std::string id;
  {
    auto q = OpenQuery(*con,
                       "INSERT INTO SYSTEMMELDUNGEN (LEVEL, TYP, SUBID, MELDUNG, ADD_USER) "
                       "VALUES (:param1, :param2, :param3, :param4, :param5) RETURNING ID",
                       {DbValue(1), DbValue(0), DbValue(0), DbValue(meldung), DbValue("VEKweb")});
    // A missing ID becomes "", which checkTimeFormat turns into an exception. The inner block ends
    // the query before its connection goes.
    id = FieldAsStringDef(*q, "ID", "");
  }
  return id;
}

bool checkTimeFormat(DbPool* pool) {
  SystemMessageSink sink;
  sink.insert = [pool](const std::string& meldung) { return InsertSystemMessage(meldung, pool); };
  sink.send = [](std::string_view telegram) { sendtelegramm(telegram); };
  return checkTimeFormat(sink);
}

}  // namespace vek
