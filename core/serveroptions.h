// The server options of the options table OPTIONEN: the one reader of a
// single option, the values the service loads once at start (status and
// state colours, status order, the password rule), the colour texts for the
// browser, and the writer of the operation log SYSLOG_EINSAETZE.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vek {

class Connection;
class DbPool;

// What the service object holds after LoadServerOptions; until then colours
// are 0 (black) and texts empty. Written once during the start before the
// HTTP server accepts requests, only read afterwards.
struct ServerOptions {
  std::array<std::int32_t, 10> statusfarben{};  // STATUS0FARBE .. STATUS9FARBE
  std::int32_t einsatzklarcolor = 0;            // EINSATZKLARCOLOR
  std::int32_t disponiertcolor = 0;             // DISPONIERTCOLOR
  std::int32_t undisponiertcolor = 0;           // UNDISPONIERTCOLOR
  std::int32_t nichteinsatzklarcolor = 0;       // AUSSERDIENSTCOLOR
  std::int32_t vordispocolor = 0;               // no option; stays 0
  std::string StatusReihenfolge;                // STATUSREIHENFOLGE
  std::string nichteinsatzklarstatus;           // NICHTEINSATZKLAR
  std::string DargestellteStatus;               // DARGESTELLTERSTATUS
  bool bSetEinsatzBeendetS1 = false;            // EINSATZENDESTAT1 = "1"
  std::string regex_pw;                         // REGEX_PASSWORD

  // CSS colour of a status digit; "#FFFFFF" when the text is not 0..9.
  std::string StatusColorHTML(std::string_view status) const;
};

// WERT of the option, or the default when the row is missing, WERT is empty
// or the database fails (logged by GetSQLFieldByParams). Not trimmed.
std::string GetOption(std::string_view name, std::string_view def, DbPool* pool = nullptr);

// Reads the options in order with their defaults. Raises std::runtime_error
// "'<text>' ist kein gültiger Integerwert" when a colour option is not a
// number; the service start then fails.
ServerOptions LoadServerOptions(DbPool* pool = nullptr);

// The options the service loaded at its start, for the handlers of the
// modules that read them as start-time copies (status order, shown
// statuses, the closing option): the start publishes them once before
// requests are served. Before that, and in programs without the service,
// the defaults of the status options (order "347812", not-ready "6", shown
// "1234678"). Callable from any thread.
void PublishServerOptions(const ServerOptions& options);
std::shared_ptr<const ServerOptions> PublishedServerOptions();

// "#rrggbb" in lower case; system colours resolved (core/syscolors.h).
std::string ColorToHTML(std::int32_t color);
std::string StatusColorHTML(const ServerOptions& options, std::string_view status);

// Integer text as the option reader takes it: leading blanks, a sign,
// decimal digits or "$"/"0x" hexadecimal, within 32 bits. False otherwise.
bool ParseOptionInteger(std::string_view text, std::int32_t& out);

// One line of SYSLOG_EINSAETZE on the caller's connection (TYP 1). Raises
// DbError when the insert fails.
void WriteOperationSyslog(Connection& con, long long einsatznummer, std::string_view eintrag,
                          std::string_view benutzer);
// The same with the operation number as text (bound as a number when it is
// one).
void WriteOperationSyslog(Connection& con, std::string_view einsatznummer,
                          std::string_view eintrag, std::string_view benutzer);

}  // namespace vek
