/*
 * Reads the two INI files into value objects and keeps one current copy of each for the process.
 * ReadAPIKonfig starts from the defaults in kSwitches and overwrites them from the file;
 * ReadStammdatenFelder folds the sections into a list through Put. Neither reader touches the
 * current copies: their results take effect when passed to the Publish functions. Publishing
 * assigns over the same object that the Current functions return by reference, without a lock, so
 * it has to be finished before other threads read.
 */
#include "api/apikonfig.h"

#include <limits>
#include <stdexcept>
#include <system_error>

#include "platform/ini.h"
#include "platform/text.h"

namespace vek {

namespace {

constexpr std::string_view kEmpfangen = "Empfangen";
constexpr std::string_view kSenden = "Senden";
constexpr std::string_view kAllgemein = "Allgemein";

// The INI key alone is ambiguous, since "Verlauf" stands under both Empfangen and Senden, so the
// file is read by section and key together. The third column has to stay unique, because Switch
// and SetSwitch search by it alone, and the endpoint table uses it as gate. The array size is
// repeated in the header; a size larger than the number of rows would add switches with empty
// names.
constexpr std::array<APISwitchDef, 36> kSwitches{{
    {kEmpfangen, "Einsaetze", "REinsatz", true},
    {kEmpfangen, "Einsatzabschluss", "REAbschl", true},
    {kEmpfangen, "Rueckmeldungen", "RRueck", true},
    {kEmpfangen, "Verlauf", "RVerlauf", true},
    {kEmpfangen, "Massnahmen", "RMass", true},
    {kEmpfangen, "Ressourcen", "RRess", true},
    {kEmpfangen, "Schaeden", "RScha", true},
    {kEmpfangen, "Patienten", "RPat", true},
    {kEmpfangen, "Abschnitte", "RAbschn", true},
    {kEmpfangen, "Ereignisse", "REreignisse", true},
    {kEmpfangen, "EMDisposition", "REMDisp", true},
    {kEmpfangen, "EMStatus", "REMStatus", true},
    {kEmpfangen, "EMPos", "REMPos", true},
    {kEmpfangen, "EMBesEa", "REMBesEa", true},
    {kEmpfangen, "Lagekarte", "RLagekarte", true},
    {kEmpfangen, "Fotos", "RFoto", true},
    {kSenden, "Einsaetze", "SEinsatz", true},
    {kSenden, "EinsatzStatus", "SEinsatzStatus", false},
    {kSenden, "Einsatzabschluss", "SEAbschl", true},
    {kSenden, "Rueckmeldungen", "SRueck", true},
    {kSenden, "Verlauf", "SVerlauf", true},
    {kSenden, "Massnahmen", "SMass", true},
    {kSenden, "Ressourcen", "SRess", true},
    {kSenden, "Schaeden", "SScha", true},
    {kSenden, "Patienten", "SPat", true},
    {kSenden, "Abschnitte", "SAbschn", true},
    {kSenden, "Ereignisse", "SEreignisse", true},
    {kSenden, "EMDisposition", "SEMDisp", true},
    {kSenden, "EMStatus", "SEMStatus", true},
    {kSenden, "EMPos", "SEMPos", true},
    {kSenden, "EMBesEa", "SEMBesEa", true},
    {kSenden, "Lagekarte", "SLagekarte", true},
    {kSenden, "Fotos", "SFoto", true},
    {kAllgemein, "EinsatzAbschlussRes", "EinsatzAbschlussRes", true},
    {kAllgemein, "Dokumentation", "Doku", false},
    {kAllgemein, "DispoToRueck", "DispoToRueck", false},
}};

// Clamps instead of casting, so with a 32-bit int 3000000000 becomes 2147483647 and not a negative
// number.
int ToInt(long long v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

APIKonfig& Konfig() {
  static APIKonfig konfig;
  return konfig;
}

StammdatenFelder& Felder() {
  static StammdatenFelder felder;
  return felder;
}

}  // namespace

const std::array<APISwitchDef, 36>& APISwitchTable() { return kSwitches; }

// The vector gets its full set of keys here. SetSwitch only changes values, so order and number
// stay those of the table.
APIKonfig::APIKonfig() : RueckMeldeweg("Sende-über-ZRV2") {
  switches_.reserve(kSwitches.size());
  for (const auto& s : kSwitches) switches_.emplace_back(std::string(s.key), s.def);
}

// Letter case counts: "Doku" is found, "doku" raises. An unknown key is thus never read as a
// switch that is off.
bool APIKonfig::Switch(std::string_view key) const {
  for (const auto& [k, on] : switches_)
    if (k == key) return on;
  throw std::out_of_range("Der Schalter " + std::string(key) + " fehlt in der API-Konfiguration");
}

void APIKonfig::SetSwitch(std::string_view key, bool on) {
  for (auto& [k, value] : switches_)
    if (k == key) {
      value = on;
      return;
    }
  throw std::out_of_range("Der Schalter " + std::string(key) + " fehlt in der API-Konfiguration");
}

APIKonfig ReadAPIKonfig(const std::filesystem::path& file) {
  APIKonfig k;
  std::error_code ec;
  // The error_code overload keeps a file system error from raising; such an error, or a folder of
  // that name, counts as a missing file.
  if (!std::filesystem::is_regular_file(file, ec)) return k;  // the defaults, NameTrennzeichen ""
  const IniFile ini(file);
  for (const auto& s : kSwitches) k.SetSwitch(s.key, ini.ReadBool(s.section, s.iniKey, s.def));
  k.RueckMeldeweg = ini.ReadString(kAllgemein, "RueckMeldeweg", "Sende-über-ZRV2");
  k.Level = ToInt(ini.ReadInteger("Debug", "Level", 0));
  k.NameModus = ToInt(ini.ReadInteger("Benutzer", "NameModus", 0));
  // The underscore applies when the file exists but lacks the key; without a file the separator
  // stays empty.
  k.NameTrennzeichen = ini.ReadString("Benutzer", "NameTrennzeichen", "_");
  // The fallback 0 fails the test, so a missing key leaves the member's initial value just as 0 or
  // a negative number does.
  if (const long long v = ini.ReadInteger("Token", "AnmeldungGueltigSekunden", 0); v >= 1)
    k.TokenAnmeldungGueltigSekunden = v;
  // The callers pass the member's own initial value as default, so the numbers stand only in the
  // header. For VerbindungenJeBenutzer, 0 or -5 gives 32, while 1 is kept.
  const auto positive = [&](std::string_view key, long long def) {
    const long long v = ini.ReadInteger("Websocket", key, def);
    return v < 1 ? def : v;
  };
  k.WsVerbindungenJeBenutzer = positive("VerbindungenJeBenutzer", k.WsVerbindungenJeBenutzer);
  k.WsNachrichtMaxBytes = positive("NachrichtMaxBytes", k.WsNachrichtMaxBytes);
  k.WsBenutzerPruefungSekunden = positive("BenutzerPruefungSekunden", k.WsBenutzerPruefungSekunden);
  k.WsPufferJeVerbindung = positive("PufferJeVerbindung", k.WsPufferJeVerbindung);
  k.WsPufferJeBenutzer = positive("PufferJeBenutzer", k.WsPufferJeBenutzer);
  k.WsNachrichtenJeSekunde = positive("NachrichtenJeSekunde", k.WsNachrichtenJeSekunde);
  k.WsNachrichtenStoss = positive("NachrichtenStoss", k.WsNachrichtenStoss);
  return k;
}

// Compares names exactly and relies on the caller to lower-case them. Sections Orte, Personen,
// ORTE give orte, personen, with the columns of ORTE under orte.
void StammdatenFelder::Put(std::string table, std::string columns) {
  for (auto& [name, value] : tables_)
    if (name == table) {
      value = std::move(columns);  // the later section wins, the place stays
      return;
    }
  tables_.emplace_back(std::move(table), std::move(columns));
}

// An empty text and no value differ: a section without columns is found with "", an absent one
// gives nullopt.
std::optional<std::string> StammdatenFelder::Find(std::string_view table) const {
  for (const auto& [name, value] : tables_)
    if (name == table) return value;
  return std::nullopt;
}

StammdatenFelder ReadStammdatenFelder(const std::filesystem::path& file) {
  StammdatenFelder felder;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return felder;
  for (const auto& section : IniFile(file).ReadEverySection()) {
    std::string columns;
    for (const auto& [key, value] : section.values)
      if (text::SameTextAscii(key, "Felder")) {
        // Inside one section the first Felder key counts, whereas among sections of one name the
        // last one does.
        columns = value;
        break;
      }
    // Also done for a section without Felder, so a later one of that name empties the columns read
    // before.
    felder.Put(text::AsciiLower(section.name), std::move(columns));
  }
  return felder;
}

const APIKonfig& CurrentAPIKonfig() { return Konfig(); }
const StammdatenFelder& CurrentStammdatenFelder() { return Felder(); }
void PublishAPIKonfig(APIKonfig konfig) { Konfig() = std::move(konfig); }
void PublishStammdatenFelder(StammdatenFelder felder) { Felder() = std::move(felder); }

}  // namespace vek
