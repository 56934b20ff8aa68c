// TVEKDatabase: users, journal-like inserts, radio and TETRA look-ups,
// operation status and counts, casualty counts and map layers.
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/mdlanmeldung.h"
#include "core/saveform.h"
#include "core/wholenumber.h"
#include "konfig/konfigsettings.h"
#include "konfig/vekdatabase.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace vek::konfig {
namespace {

// The first n characters, and when the text is longer than limit, the first
// keep characters followed by "...".
std::string Shorten(const std::string& s, std::size_t limit, std::size_t keep) {
  // The limit is tested against the full length, so a text of exactly limit characters stays
  // whole. The result fits the limit only when keep is at least three below it, which each call in
  // AddHistorie observes.
  return text::Utf8Length(s) > limit ? text::Utf8Left(s, keep) + "..." : s;
}

std::string Cut(const std::string& s, std::size_t n) { return text::Utf8Left(s, n); }

struct StatusName {
  TEinsatzstatus status;
  const char* word;
};
// Used in both directions: StatusWord takes the spelling to be stored from here, and StatusOfWord
// maps a stored word back. esUnbekannt has no row on purpose; both loops then run through and
// return their "nothing found" value. A new state needs a row here and one in kOrder of
// EinsatzStatusFilter, otherwise it can be neither written nor counted.
constexpr StatusName kStatusWords[] = {
    {TEinsatzstatus::esErfasst, "Erfasst"},       {TEinsatzstatus::esDisponiert, "Disponiert"},
    {TEinsatzstatus::esAlarmiert, "Alarmiert"},   {TEinsatzstatus::esBeendet, "Beendet"},
    {TEinsatzstatus::esUnwetter, "Unwetter"},     {TEinsatzstatus::esTermin, "Termin"},
    {TEinsatzstatus::esGeschlossen, "Geschlossen"},
};

TEinsatzstatus StatusOfWord(const std::string& word) {
  // Both sides are lowered, so a row holding "BEENDET" or "beendet" still gives esBeendet. A word
  // outside the table is no error but becomes esUnbekannt.
  const std::string lower = text::AsciiLower(word);
  for (const auto& s : kStatusWords)
    if (lower == text::AsciiLower(s.word)) return s.status;
  return TEinsatzstatus::esUnbekannt;
}

// Delphi's Format for the text forms: "%s" and "%d" take the arguments in
// order, "%%" is a percent sign.
std::string FormatArgs(const std::string& format, std::initializer_list<std::string> args) {
  // One pass over the format; inserted arguments are not scanned again, so a "%" inside a message
  // text is harmless. "%s: %d%%" with "A" and "5" gives "A: 5%". Both place marks insert the
  // string as it is, without checking that "%d" gets a number, and surplus arguments are ignored.
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char c = format[i + 1];
      if (c == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (c == 's' || c == 'd') {
        // Too few arguments end in an exception, so a half-filled text never reaches the journal.
        if (next == args.end()) throw std::runtime_error("Format '" + format + "' ungültig oder nicht kompatibel mit Argument");
        out += *next++;
        ++i;
        continue;
      }
    }
    // Also reached by a "%" at the very end or before another character; it is copied literally
    // and the next character is handled in the following round.
    out += format[i];
  }
  return out;
}

std::string KonfigChecksumWord() { return ChecksumWord(IniFile(KonfigIniPath())); }

}  // namespace

std::string StatusWord(TEinsatzstatus status) {
  for (const auto& s : kStatusWords)
    if (s.status == status) return s.word;
  return {};
}

// ---- Users ----

bool TVEKDatabase::CheckVEKBenutzerAnmeldung(const std::string& user, const std::string& password) {
  // The ini file is read inside the try as well, so a failure there or in the query counts as a
  // refused login. The caller sees false in each case; a database error can still be noticed
  // through OnError, which Select serves before raising.
  try {
    const IniFile ini(KonfigIniPath());
    auto q = Select("SELECT 1 FROM benutzer WHERE LOWER(benutzername) = :param1 AND passwort = :param2 LIMIT 1",
                    {DbValue(text::AsciiLower(user)),
                     DbValue(PasswordHash(user, password, HashPrefix(ini), HashSuffix(ini)))});
    return !q->Eof();
  } catch (const std::exception&) {
    return false;
  }
}

int TVEKDatabase::GetVEKBenutzerRechte(const std::string& user) {
  try {
    auto q = Select("SELECT adminrechte FROM benutzer WHERE LOWER(benutzername) = :param1 LIMIT 1",
                    {DbValue(text::AsciiLower(user))});
    // Eof is tested first because without a row there is no field to read. No such user, a NULL
    // right and a failed query all give -1, so the caller cannot tell them apart.
    if (q->Eof() || q->Field(0).IsNull()) return -1;
    return static_cast<int>(q->Field(0).AsInteger());
  } catch (const std::exception&) {
    return -1;
  }
}

// ---- Journal-like inserts and tasks ----

long long TVEKDatabase::AddSystemmeldung(int level, int typ, int subId, const std::string& meldung,
                                         const std::string& benutzer) {
  // Opened with Select although it inserts, because RETURNING delivers the new ID as a result row.
  // Only the user name is cut, to 20 characters; the message goes in at full length.
  try {
    // The new row's own ID: "the highest ID" could be another writer's row.
    auto q = Select(
        "INSERT INTO SYSTEMMELDUNGEN (LEVEL, TYP, SUBID, MELDUNG, ADD_USER)"
        " VALUES (:param1, :param2, :param3, :param4, :param5) RETURNING ID",
        {DbValue(level), DbValue(typ), DbValue(subId), DbValue(meldung), DbValue(Cut(benutzer, 20))});
    return q->Eof() ? -1 : q->Field(0).AsInteger();
  } catch (const std::exception&) {
    return -2;
  }
}

void TVEKDatabase::AddRueckmeldung(long long einsatznummer, const std::string& benutzer,
                                   const std::string& meldung, const std::string& meldeweg,
                                   const std::string& meldender) {
  // The values follow the column list, not the argument list: meldender is :param4 and meldeweg
  // :param5. The checksum is built from the same uncut user and message that are stored; changing
  // either text for the column alone would make row and checksum disagree.
  Exec("INSERT INTO rueckmeldungen (einsatznummer, add_user, meldung, meldender, meldeweg, checksum)"
       " VALUES (:param1, :param2, :param3, :param4, :param5, " + ChecksumExpression("param6") + ")",
       {DbValue(einsatznummer), DbValue(benutzer), DbValue(meldung), DbValue(meldender), DbValue(meldeweg),
        DbValue(ChecksumInput(benutzer, KonfigChecksumWord(), meldung))});
}

void TVEKDatabase::AddMassnahmeLog(long long einsatznummer, const std::string& benutzer,
                                   const std::string& meldung) {
  // Same checksum scheme as AddRueckmeldung, here with the input as :param4. The number in
  // ChecksumExpression must match the position of ChecksumInput in the value list, so a further
  // column before it means renumbering.
  Exec("INSERT INTO massnahmen (einsatznummer, add_user, eintrag, checksum)"
       " VALUES (:param1, :param2, :param3, " + ChecksumExpression("param4") + ")",
       {DbValue(einsatznummer), DbValue(benutzer), DbValue(meldung),
        DbValue(ChecksumInput(benutzer, KonfigChecksumWord(), meldung))});
}

void TVEKDatabase::AddMassnahmeLog(long long einsatznummer, const std::string& benutzer,
                                   const std::string& format, std::initializer_list<std::string> args) {
  // The text is completed before the insert, so the checksum covers the final wording and a format
  // error leaves no row behind.
  AddMassnahmeLog(einsatznummer, benutzer, FormatArgs(format, args));
}

void TVEKDatabase::AddAufgabeFunk(long long einsatznummer, int telegrammTyp, int funkkreis,
                                  const std::string& benutzer, const std::string& daten) {
  // Type, radio circle and data travel in one column, separated by "|": type 3, circle 2 and data
  // "abc" become "3|2|abc". The data stand last and are not escaped, so a "|" inside them is
  // stored unchanged.
  Exec("INSERT INTO aufgaben (add_user, add_time, einsatznummer, alarm, anst_id, free, wert)"
       " VALUES (:param1, CURRENT_TIMESTAMP, :param2, 1, -1, 1, :param3)",
       {DbValue(benutzer), DbValue(einsatznummer),
        DbValue(std::to_string(telegrammTyp) + "|" + std::to_string(funkkreis) + "|" + daten)});
}

void TVEKDatabase::AddAufgabeFunk(int telegrammTyp, int funkkreis, const std::string& benutzer,
                                  const std::string& daten) {
  // -1 takes the place of the operation number for a task that belongs to no operation.
  AddAufgabeFunk(-1, telegrammTyp, funkkreis, benutzer, daten);
}

void TVEKDatabase::AddHistorie(const std::string& rufname, const std::string& meldung,
                               const std::string& meldungKurz, const std::string& kanal, int richtung,
                               int telegrammTyp, const std::string& telegrammData) {
  // Shortened texts stay within their columns: 41 characters become 36 plus "..." = 39 of 40, 11
  // become 9 of 10, and 101 become 99 of 100. The later Cut therefore removes nothing more from
  // these three. Call name and channel are only cut, without dots.
  const std::string m = Shorten(meldung, 40, 36);
  const std::string k = Shorten(meldungKurz, 10, 6);
  const std::string d = Shorten(telegrammData, 100, 96);
  Exec("INSERT INTO history (rufname, meldung, meldung_kurz, kanal, richtung, telegramm_typ, telegramm_data)"
       " VALUES (:param1, :param2, :param3, :param4, :param5, :param6, :param7)",
       {DbValue(Cut(rufname, 45)), DbValue(Cut(m, 40)), DbValue(Cut(k, 10)), DbValue(Cut(kanal, 20)),
        DbValue(richtung), DbValue(telegrammTyp), DbValue(Cut(d, 100))});
}

// ---- Radio and TETRA ----

std::string TVEKDatabase::GetFunkkreisKanal(int funkkreis) {
  // Built before the query so that a missing row, a NULL name and a database error can all return
  // it; circle 5 then shows as "FKr 5".
  const std::string fallback = "FKr " + std::to_string(funkkreis);
  try {
    auto q = Select("SELECT bezeichnung FROM funk_funkkreise WHERE funkkreisid = :param1", {DbValue(funkkreis)});
    if (q->Eof() || q->Field(0).IsNull()) return fallback;
    return q->Field(0).AsString();
  } catch (const std::exception&) {
    return fallback;
  }
}

std::string TVEKDatabase::GetAlarmierungAnalogKlartext(int kanal, const std::string& kodierung) {
  auto q = Select("SELECT klartext FROM funk_alarmkodierung WHERE kanal = :param1 AND kodierung = :param2 LIMIT 1",
                  {DbValue(kanal), DbValue(kodierung)});
  // An unknown code is shown as itself. Unlike GetFunkkreisKanal, a database error is passed on to
  // the caller here.
  return q->Eof() ? kodierung : q->Field(0).AsString();
}

std::string TVEKDatabase::GetTETRAGruppeKlartext(long long gssi) {
  auto q = Select("SELECT name FROM tetra_gruppen WHERE gssi = :param1 LIMIT 1", {DbValue(gssi)});
  return q->Eof() ? "GSSI " + std::to_string(gssi) : q->Field(0).AsString();
}

TTetraDeviceUser TVEKDatabase::GetTETRADeviceUser(const std::string& issi) {
  TTetraDeviceUser u;
  // Set before the look-up, so an unknown device still returns its number, with an empty call name
  // and HelferID -1. If several rows share the ISSI, the one with the lowest id wins.
  u.ISSI = issi;
  auto q = Select("SELECT rufname, helferid FROM tetra_endgeraete WHERE issi = :param1 ORDER BY id LIMIT 1",
                  {DbValue(issi)});
  if (!q->Eof()) {
    u.Rufname = q->Field(0).AsString();
    u.HelferID = q->Field(1).IsNull() ? -1 : static_cast<int>(q->Field(1).AsInteger());
  }
  return u;
}

TTetraIdentityA TVEKDatabase::GetTetraIdentity(const std::string& goIssi, bool includeGroups,
                                               bool useRufnameAddOn) {
  TTetraIdentityA id;
  id.Identitiy = "TETRA " + goIssi;
  const std::size_t len = text::Utf8Length(goIssi);
  // Decides whether the number is searched exactly as given. That holds for more than 8 characters
  // without the prefix 2621001, and for 8 characters without a leading 0. The rest, such as
  // "1234567", "01234567" or "262100101234567", may be stored in another form and goes through the
  // short number.
  const bool direct = (len > 8 && goIssi.rfind("2621001", 0) != 0) || (len == 8 && goIssi.rfind('0', 0) != 0);
  std::unique_ptr<Query> q;
  if (direct) {
    q = Select("SELECT rufname, rufname_addon FROM tetra_endgeraete WHERE issi = :param1 ORDER BY id LIMIT 1",
               {DbValue(goIssi)});
  } else {
    // With positions counted from 1, len - 6 starts the last seven characters: "262100101234567"
    // has 15, so the copy begins at 9 and gives "1234567". The query then tries "1234567",
    // "01234567" and "262100101234567". Numbers of up to seven characters are used whole; the test
    // also keeps the unsigned subtraction from wrapping.
    const std::string shortNumber = len > 7 ? text::Utf8Copy(goIssi, len - 6, 7) : goIssi;
    q = Select(
        "SELECT rufname, rufname_addon FROM tetra_endgeraete WHERE issi = :param1 OR issi = :param2"
        " OR issi = :param3 ORDER BY id LIMIT 1",
        {DbValue(shortNumber), DbValue("0" + shortNumber), DbValue("26210010" + shortNumber)});
  }
  // A device has precedence over a group with the same number. Call name "A" with add-on "B" gives
  // "A [B]" when the add-on is wanted.
  if (!q->Eof()) {
    id.Identitiy = q->Field(0).AsString();
    const std::string addon = q->Field(1).AsString();
    if (useRufnameAddOn && !addon.empty()) id.Identitiy += " [" + addon + "]";
    id.Typ = TTetraType::tetraISSI;
    return id;
  }
  if (includeGroups) {
    // gssi is a number: a text that is not one names no group.
    if (auto gssi = ParseWholeNumber(goIssi)) {
      // Groups are searched with the complete number, not the shortened one. Without a hit the
      // result keeps "TETRA " plus the number and the type tetraUnbekannt.
      auto g = Select("SELECT name FROM tetra_gruppen WHERE gssi = :param1 ORDER BY id LIMIT 1", {DbValue(*gssi)});
      if (!g->Eof()) {
        id.Identitiy = g->Field(0).AsString();
        id.Typ = TTetraType::tetraGSSI;
      }
    }
  }
  return id;
}

// ---- Operations, resources, casualties, map ----

void TVEKDatabase::EinsatzSetStatus(long long einsatznummer, TEinsatzstatus status, const std::string& user) {
  // StatusWord would give an empty text for this value, which must not overwrite the stored state.
  if (status == TEinsatzstatus::esUnbekannt) throw std::runtime_error("Unbekannter Einsatzstatus");
  Exec("UPDATE einsaetze SET status = :param1, LASTCHANGE_USER = :param2 WHERE einsatznummer = :param3",
       {DbValue(StatusWord(status)), DbValue(Cut(user, 20)), DbValue(einsatznummer)});
}

TEinsatzstatus TVEKDatabase::EinsatzGetStatus(long long einsatznummer) {
  auto q = Select("SELECT status FROM einsaetze WHERE einsatznummer = :param1", {DbValue(einsatznummer)});
  // A missing operation raises an error, while an existing one with an unfamiliar status word
  // returns esUnbekannt.
  if (q->Eof()) throw std::runtime_error("Einsatz konnte nicht gefunden werden");
  return StatusOfWord(q->Field(0).AsString());
}

TEinsatzstatus TVEKDatabase::GetEinsatzStatus(long long enr) {
  auto q = Select("SELECT status FROM einsaetze WHERE einsatznummer = :param1 LIMIT 1", {DbValue(enr)});
  if (q->Eof()) throw std::runtime_error("Einsatz konnte nicht gefunden werden");
  return StatusOfWord(q->Field(0).AsString());
}

std::string TVEKDatabase::EinsatzStatusFilter(const TEinsatzstatuus& status, const std::string& additionalFilter) {
  // With no states, an additional filter would stand alone and the count would cover operations in
  // every state.
  if (status.empty()) throw std::runtime_error("Liste der Status ist leer");
  // The words are lower case because they are compared with LOWER(status); an upper-case letter
  // here could fail to match. The fixed order keeps the filter text the same for the same set.
  constexpr StatusName kOrder[] = {
      {TEinsatzstatus::esBeendet, "beendet"},       {TEinsatzstatus::esErfasst, "erfasst"},
      {TEinsatzstatus::esAlarmiert, "alarmiert"},   {TEinsatzstatus::esDisponiert, "disponiert"},
      {TEinsatzstatus::esUnwetter, "unwetter"},     {TEinsatzstatus::esTermin, "termin"},
      {TEinsatzstatus::esGeschlossen, "geschlossen"},
  };
  std::string filter;
  for (const auto& s : kOrder)
    if (status.count(s.status)) AddFilterORToSQL(filter, std::string("LOWER(status) = '") + s.word + "'");
  if (!additionalFilter.empty()) {
    // The states as one group, so the extra condition holds for each of them.
    if (!filter.empty()) filter = "(" + filter + ")";
    // AND binds tighter than OR: without the brackets, "beendet OR erfasst AND x" would apply x to
    // erfasst only. The extra condition is inserted as SQL text, not bound, so it has to come from
    // the calling code.
    AddFilterANDToSQL(filter, additionalFilter);
  }
  return filter;
}

long long TVEKDatabase::CountEinsatzInStatus(const TEinsatzstatuus& status) {
  return CountEinsatzInStatus(status, "");
}

long long TVEKDatabase::CountEinsatzInStatus(const TEinsatzstatuus& status, const std::string& additionalFilter) {
  return CountRecordsets("EINSAETZE", EinsatzStatusFilter(status, additionalFilter));
}

long long TVEKDatabase::EinsatzCountEM(long long einsatznummer) {
  auto q = Select("SELECT COUNT(*) FROM em_einsaetze WHERE einsatznummer = :param1 AND aktiv = 1",
                  {DbValue(einsatznummer)});
  return q->Eof() || q->Field(0).IsNull() ? 0 : q->Field(0).AsInteger();
}

TVEKPatientenCounter TVEKDatabase::UHS_GetPatientenNumber(const std::string& nameUhs) {
  TVEKPatientenCounter c;
  auto q = Select(
      "SELECT UPPER(uhs_prio) AS PRIO, COUNT(*) AS ANZAHL FROM patienten WHERE uhs_pat = 1 AND uhs_name = :param1"
      " AND uhs_ausgang IS NULL GROUP BY UPPER(uhs_prio)",
      {DbValue(nameUhs)});
  // Grouping by the upper-case word merges "rot" and "Rot" into one row, so each counter is
  // assigned once and needs no adding up. Patients with an entry in uhs_ausgang are left out by
  // the query.
  for (; !q->Eof(); q->Next()) {
    const std::string prio = q->Field("PRIO").AsString();
    const int n = static_cast<int>(q->Field("ANZAHL").AsInteger());
    if (prio == "ROT") c.anzPatRot = n;
    else if (prio == "GELB") c.anzPatGelb = n;
    else if (prio == "GRÜN") c.anzPatGruen = n;
  }
  return c;
}

void TVEKDatabase::MAP_GetListUserLayer(std::vector<std::string>& layers) {
  // Emptied before the query, so after a failure the caller holds an empty list and not the
  // previous one.
  layers.clear();
  auto q = Select("SELECT layername FROM map_userlayer WHERE lagekarte = 0 AND enabled = 1 ORDER BY layerid");
  for (; !q->Eof(); q->Next()) layers.push_back(q->Field(0).AsString());
}

long long TVEKDatabase::MAP_GetLayerIdByName(const std::string& layerName) {
  auto q = Select("SELECT layerid FROM map_userlayer WHERE UPPER(layername) = UPPER(:param1)", {DbValue(layerName)});
  // The query has no LIMIT so that duplicates show up: names differing only in case, such as
  // "Karte" and "KARTE", count as the same and are refused as ambiguous. Past both checks exactly
  // one row is left to read.
  if (q->RecordCount() == 0) throw DbError("Kein Layer mit Namen \"" + layerName + "\" gefunden.");
  if (q->RecordCount() > 1) throw DbError("Layername \"" + layerName + "\" mehrdeutig.");
  return q->Field(0).AsInteger();
}

}  // namespace vek::konfig
