// The configuration of the data-exchange interface: the switches and
// settings of vekapi.ini (APIKonfig) and the released master-data columns
// of stammdatensync.ini (StammdatenFelder). Both are read once at start
// (initAPI) and only read afterwards, from any thread, without a lock.
//
// vekapi.ini: sections Empfangen (16 receive switches), Senden (17 send
// switches), Allgemein (EinsatzAbschlussRes, Dokumentation as "Doku",
// DispoToRueck, RueckMeldeweg), Debug (Level), Benutzer (NameModus,
// NameTrennzeichen), Token (the life of a login's refreshes), Websocket (the
// channel's limits). A switch holds an integer: 0 off, any other on; a
// missing key or a value that is no integer takes the default. Without the
// file every switch has its default, NameModus is 0 and NameTrennzeichen
// empty.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/jwt.h"

namespace vek {

// One switch: where vekapi.ini holds it, its key in APIKonfig, its default.
struct APISwitchDef {
  std::string_view section;
  std::string_view iniKey;
  std::string_view key;
  bool def;
};

// The 36 switches in their order (Empfangen, Senden, Allgemein): the order
// of the start's "[Konfig]" lines and of /api/getendpoints.
const std::array<APISwitchDef, 36>& APISwitchTable();

class APIKonfig {
 public:
  // Every switch of the table with its default; Level 0, NameModus 0,
  // NameTrennzeichen empty, RueckMeldeweg "Sende-über-ZRV2".
  APIKonfig();

  // The switches in the table's order.
  const std::vector<std::pair<std::string, bool>>& Switches() const { return switches_; }
  // A switch by its key (exact); raises std::out_of_range for a key that
  // is none.
  bool Switch(std::string_view key) const;
  void SetSwitch(std::string_view key, bool on);

  std::string RueckMeldeweg;
  int Level = 0;
  int NameModus = 0;
  std::string NameTrennzeichen;

  // Section [Token]: how long the refreshes of one login at /jwt may go on
  // (AnmeldungGueltigSekunden); then a new login is needed. A value below 1
  // takes the default.
  long long TokenAnmeldungGueltigSekunden = kRefreshChainLifetime.count();

  // The WebSocket channel's limits, section [Websocket]: connections of one
  // user at once beside the server's overall limit (VerbindungenJeBenutzer),
  // the longest inbound message in bytes (NachrichtMaxBytes), the seconds
  // between two checks of the connected users' accounts
  // (BenutzerPruefungSekunden). A value below 1 takes the default.
  long long WsVerbindungenJeBenutzer = 32;
  long long WsNachrichtMaxBytes = 64 * 1024;
  long long WsBenutzerPruefungSekunden = 60;
  // Bytes of inbound messages waiting per connection (PufferJeVerbindung)
  // and per user (PufferJeBenutzer); messages taken of one user per second
  // (NachrichtenJeSekunde) and at once after a rest (NachrichtenStoss).
  long long WsPufferJeVerbindung = 8 * 1024 * 1024;
  long long WsPufferJeBenutzer = 32 * 1024 * 1024;
  long long WsNachrichtenJeSekunde = 50;
  long long WsNachrichtenStoss = 500;

 private:
  std::vector<std::pair<std::string, bool>> switches_;
};

// vekapi.ini read as the start reads it; a missing file gives the defaults.
APIKonfig ReadAPIKonfig(const std::filesystem::path& file);

// Released columns by table: the lower-cased section names of
// stammdatensync.ini in the order they first appear, each with the Felder
// of the last section of that name (letter case ignored).
class StammdatenFelder {
 public:
  void Put(std::string table, std::string columns);
  // The column list of a table named exactly so (lower case); none when the
  // table is not released.
  std::optional<std::string> Find(std::string_view table) const;
  const std::vector<std::pair<std::string, std::string>>& Tables() const { return tables_; }

 private:
  std::vector<std::pair<std::string, std::string>> tables_;
};

// stammdatensync.ini read as the start reads it; a missing file gives an
// empty map.
StammdatenFelder ReadStammdatenFelder(const std::filesystem::path& file);

// The process's configuration: what initAPI has published, the defaults
// (Level 0) before. Published only before the server accepts requests.
const APIKonfig& CurrentAPIKonfig();
const StammdatenFelder& CurrentStammdatenFelder();
void PublishAPIKonfig(APIKonfig konfig);
void PublishStammdatenFelder(StammdatenFelder felder);

}  // namespace vek
