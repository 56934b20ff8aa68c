/*
 * Options travel from OPTIONEN as text: GetOption supplies the stored value or a default, and
 * colour options then pass the strict 32-bit parser before LoadServerOptions stores them. Loading
 * publishes nothing by itself; its result reaches other threads only once it is handed to
 * PublishServerOptions, which swaps one shared pointer under a mutex. Status cells take their
 * colour from the loaded array by digit and turn it into browser text. Apart from this, both
 * writers of the operation log end in one insert on the caller's connection.
 */
#include "core/serveroptions.h"

#include <charconv>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/syscolors.h"

namespace vek {
namespace {

struct ColourOption {
  const char* name;
  const char* def;
};

// A stored text that is not a number raises instead of falling back to def; def replaces just a
// missing or empty value. It passes the same parser, so it must be numeric too.
std::int32_t ColourOptionValue(const char* name, const char* def, DbPool* pool) {
  std::string text = GetOption(name, def, pool);
  std::int32_t v = 0;
  if (!ParseOptionInteger(text, v)) throw std::runtime_error("'" + text + "' ist kein gültiger Integerwert");
  return v;
}

}  // namespace

// out is written on success only. Trailing blanks are refused, unlike leading ones.
bool ParseOptionInteger(std::string_view s, std::int32_t& out) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  // The sign stands before the prefix: "-$10" gives -16, while "$-10" fails at the minus.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Nothing left after blanks, sign or prefix ("", "-", "0x") is no number.
  if (i >= s.size()) return false;
  unsigned long long v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // Tested after every digit, so v is at most 32 bits wide before the next multiplication and
    // cannot overflow, however long the text is.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 16) {
    // Hexadecimal covers the whole 32 bits ($FF000005 is a system colour).
    auto u = static_cast<std::uint32_t>(v);
    // The upper half of the range wraps to negative values: $FF000005 becomes -16777211.
    out = neg ? -static_cast<std::int32_t>(u) : static_cast<std::int32_t>(u);
    return true;
  }
  // The negative side reaches one further: "-2147483648" passes, "2147483648" does not. The
  // negation runs in 64 bits because that magnitude has no positive int32.
  if (neg ? v > 2147483648ull : v > 2147483647ull) return false;
  out = neg ? static_cast<std::int32_t>(-static_cast<long long>(v)) : static_cast<std::int32_t>(v);
  return true;
}

std::string GetOption(std::string_view name, std::string_view def, DbPool* pool) {
  std::string v =
      GetSQLFieldByParams("SELECT WERT FROM OPTIONEN WHERE NAME =:param1", std::vector<DbValue>{DbValue(name)}, pool);
  return v.empty() ? std::string(def) : v;
}

ServerOptions LoadServerOptions(DbPool* pool) {
  // The position in this table is the status digit by which statusfarben is indexed later, so the
  // rows must stay in order.
  static const ColourOption kStatus[10] = {
      {"STATUS0FARBE", "8388863"},  {"STATUS1FARBE", "4259584"},  {"STATUS2FARBE", "5681492"},
      {"STATUS3FARBE", "1441791"},  {"STATUS4FARBE", "8421631"},  {"STATUS5FARBE", "16711808"},
      {"STATUS6FARBE", "16777215"}, {"STATUS7FARBE", "16777088"}, {"STATUS8FARBE", "12615680"},
      {"STATUS9FARBE", "16744703"}};
  ServerOptions o;
  for (int i = 0; i < 10; ++i) o.statusfarben[i] = ColourOptionValue(kStatus[i].name, kStatus[i].def, pool);
  o.einsatzklarcolor = ColourOptionValue("EINSATZKLARCOLOR", "12710086", pool);
  o.disponiertcolor = ColourOptionValue("DISPONIERTCOLOR", "10223615", pool);
  o.undisponiertcolor = ColourOptionValue("UNDISPONIERTCOLOR", "11786207", pool);
  o.nichteinsatzklarcolor = ColourOptionValue("AUSSERDIENSTCOLOR", "16777215", pool);
  o.StatusReihenfolge = GetOption("STATUSREIHENFOLGE", "347812", pool);
  o.nichteinsatzklarstatus = GetOption("NICHTEINSATZKLAR", "6", pool);
  o.DargestellteStatus = GetOption("DARGESTELLTERSTATUS", "1234678", pool);
  // Just the exact text "1" switches this on; " 1" or "true" leaves it off.
  o.bSetEinsatzBeendetS1 = GetOption("EINSATZENDESTAT1", "0", pool) == "1";
  o.regex_pw = GetOption("REGEX_PASSWORD", "", pool);
  return o;
}

namespace {

std::mutex& PublishedMutex() {
  static std::mutex mu;
  return mu;
}

// Hands out the shared pointer itself, not a copy, so PublishedMutex must be held while it is read
// or replaced.
std::shared_ptr<const ServerOptions>& Published() {
  static std::shared_ptr<const ServerOptions> published = [] {
    auto o = std::make_shared<ServerOptions>();
    o->StatusReihenfolge = "347812";
    o->nichteinsatzklarstatus = "6";
    o->DargestellteStatus = "1234678";
    return std::shared_ptr<const ServerOptions>(std::move(o));
  }();
  return published;
}

}  // namespace

void PublishServerOptions(const ServerOptions& options) {
  // The copy is made before the lock, so readers do not wait for the strings to be copied.
  auto copy = std::make_shared<const ServerOptions>(options);
  std::lock_guard<std::mutex> lock(PublishedMutex());
  Published() = std::move(copy);
}

// The caller gets its own reference: a later publish replaces the pointer, while the options
// already handed out stay alive and unchanged.
std::shared_ptr<const ServerOptions> PublishedServerOptions() {
  std::lock_guard<std::mutex> lock(PublishedMutex());
  return Published();
}

std::string ColorToHTML(std::int32_t color) {
  // Written per status cell: plain hex digits, lower case, "#rrggbb".
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint32_t rgb = ColorToRGB(color);
  std::string out = "#";
  // The lowest byte is red and comes first: rgb 0x8000FF yields ff, 00, 80 and so "#ff0080".
  for (const std::uint32_t byte : {rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF}) {
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  return out;
}

std::string ServerOptions::StatusColorHTML(std::string_view status) const {
  std::int32_t n = 0;
  // The option parser reads the status, so "+3" and "$3" count as 3 as well. The range check
  // protects the array index.
  if (!ParseOptionInteger(status, n) || n < 0 || n > 9) return "#FFFFFF";
  return ColorToHTML(statusfarben[static_cast<std::size_t>(n)]);
}

std::string StatusColorHTML(const ServerOptions& options, std::string_view status) {
  return options.StatusColorHTML(status);
}

namespace {
void InsertSyslog(Connection& con, DbValue nummer, std::string_view eintrag, std::string_view benutzer) {
  auto q = NewQuery(con);
  q->SetSQL(
      "INSERT INTO SYSLOG_EINSAETZE (BENUTZER,EINSATZNUMMER,TYP,EINTRAG) VALUES "
      "(:benutzer,:einsatznummer,:typ,:eintrag)");
  q->SetParam("benutzer", benutzer);
  q->SetParam("einsatznummer", std::move(nummer));
  q->SetParam("typ", "1");
  q->SetParam("eintrag", eintrag);
  q->ExecSQL();
}
}  // namespace

void WriteOperationSyslog(Connection& con, long long einsatznummer, std::string_view eintrag,
                          std::string_view benutzer) {
  InsertSyslog(con, DbValue(einsatznummer), eintrag, benutzer);
}

void WriteOperationSyslog(Connection& con, std::string_view einsatznummer,
                          std::string_view eintrag, std::string_view benutzer) {
  long long n = 0;
  auto r = std::from_chars(einsatznummer.data(), einsatznummer.data() + einsatznummer.size(), n);
  // The whole text must be consumed: "123a" parses as 123 but stops at the "a", so it is bound as
  // text. So is a number too large for long long.
  bool isNumber = !einsatznummer.empty() && r.ec == std::errc() &&
                  r.ptr == einsatznummer.data() + einsatznummer.size();
  InsertSyslog(con, isNumber ? DbValue(n) : DbValue(einsatznummer), eintrag, benutzer);
}

}  // namespace vek
