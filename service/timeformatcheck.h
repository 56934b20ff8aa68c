// The regional-format check at the end of the service start: the service
// writes database values in German forms and relies on the system user's
// time format having no am/pm marker and its date format no "-" or "/".
// On Linux the regional format is the LC_TIME locale of the environment
// (LC_ALL, LC_TIME, LANG), read through nl_langinfo (T_FMT and D_FMT).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vek {

class DbPool;

// Page that explains how to set the regional format.
inline constexpr std::string_view kRegionalFormatHelpUrl = "https://wiki.debian.org/Locale";

// The warning logged and recorded when the check fails.
std::string RegionalFormatWarning();

// A time and a date written in the regional formats.
struct RegionalSample {
  std::string time;
  std::string date;
};

// t written with the time and date formats of a locale; the empty name takes
// the environment's locale. A locale that is not installed counts as "C".
RegionalSample FormatRegionalSample(clock::TimePoint t, const std::string& localeName = "");

// True for a time text without an am/pm marker (no "m" once lower-cased) and
// a date text without "-" and "/".
bool IsRegionalFormatGerman(const RegionalSample& sample);

// Where a failed check is recorded and announced.
struct SystemMessageSink {
  // Inserts the SYSTEMMELDUNGEN row (LEVEL 1, TYP 0, SUBID 0, MELDUNG, ADD_USER
  // "VEKweb") and gives its ID; raises when the row cannot be written.
  std::function<std::string(const std::string& meldung)> insert;
  // Sends a telegram (the service's sendtelegramm).
  std::function<void(std::string_view telegram)> send;
};

// Checks the regional format of the current time. When it fails: the warning
// at level 3 in the service log, the SYSTEMMELDUNGEN row and the telegram
// "UPDATE|SYSMESSAGE|" + ID. Gives true when the format is fine. Errors of
// the insert (or an empty ID) are raised to the caller: the start then fails.
bool checkTimeFormat(const SystemMessageSink& sink, const std::string& localeName = "");

// The check as the service start runs it: the environment's locale, the row
// written through a connection of its own of "VEK" (or of the given pool),
// the telegram through the service's sendtelegramm.
bool checkTimeFormat(DbPool* pool = nullptr);

// Inserts a SYSTEMMELDUNGEN row (LEVEL 1, TYP 0, SUBID 0, ADD_USER "VEKweb")
// through a connection of its own and gives the new ID; raises DbError.
std::string InsertSystemMessage(const std::string& meldung, DbPool* pool = nullptr);

}  // namespace vek
