// The automatic tasks of a dispatched unit: its standard tasks
// (STANDARD_AUFGABEN) become task rows of the operation (AUFGABEN); the
// kinds the web service performs itself (below -1) are carried out at once,
// the others are left free and open for the central operations server.
//
//   auto aufgabe = TVEKAufgabe::Create(*con);      // the caller's connection
//   bool alarm = false;
//   for (const TStandardAufgabe& row : LeseStandardAufgaben(*con, cs, status))
//     aufgabe->DoAufgabe(row, "4711", cs, alarm);
//   // the caller adds "EINSATZ|AUFGABEN|4711" and, when alarm is set,
//   // "ALARM|AUSLOESEN", then sends aufgabe->Telegramme().
//
// The object sends nothing: it collects the telegrams it wants sent, each at
// most once (compared ignoring letter case; first spelling and order kept).
// Every statement runs on the given connection, without a transaction of its
// own (the unit's binding of DispoEM is the exclusive assignment of
// operations/unitassignment.h); errors reach the caller, except in
// DispoEM's task step, which turns them into its result text.
//
// Kind -6 opens a filled text only through the program of [Aufgaben] Oeffnen
// in vekweb.ini (started without a shell, the text as its one argument, only
// for an http or https address); without the setting it logs and opens
// nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

class Connection;
class Query;

inline constexpr std::string_view kAufgabenUser = "AAO-Thread";
inline constexpr std::string_view kAufgabenSection = "Aufgaben";
inline constexpr std::string_view kAufgabenOeffnenKey = "Oeffnen";

// One row of STANDARD_AUFGABEN (the positioned query of a caller).
struct TStandardAufgabe {
  long long ID = 0;
  std::string RUFNAME, in_status, AUTOADD, NAME, DATEN;
  long long ANSTEUERUNG_ID = 0;

  // The current row of a query that selects these columns.
  static TStandardAufgabe FromQuery(const Query& q);
};

// The templates of the call sign whose in_status holds the status, or is
// empty or NULL, in the order of their ID.
std::vector<TStandardAufgabe> LeseStandardAufgaben(Connection& con, std::string_view rufname,
                                                   std::string_view status);

class TVEKAufgabe {
 public:
  explicit TVEKAufgabe(Connection& DBConn);
  static std::unique_ptr<TVEKAufgabe> Create(Connection& DBConn);
  virtual ~TVEKAufgabe() = default;
  TVEKAufgabe(const TVEKAufgabe&) = delete;
  TVEKAufgabe& operator=(const TVEKAufgabe&) = delete;

  const std::string& Username() const { return sUsername; }
  void SetUsername(std::string name) { sUsername = std::move(name); }
  const std::vector<std::string>& Telegramme() const { return slTelegramme; }

  // Writes the task row of the template for the operation and carries out an
  // internal kind; bAlarmAusloesen becomes false after an internal and true
  // after an outside kind that ran now (a pending row leaves it).
  void DoAufgabe(const TStandardAufgabe& dataRS, std::string_view Einsatznummer, std::string_view Rufname,
                 bool& bAlarmAusloesen);
  // Carries out one internal kind (its measure first).
  void Execute(std::string_view Einsatznummer, std::string_view Wert, std::string_view Text, long long anst_id);
  // Dispatches the unit to the operation and runs its standard tasks: the
  // empty text, a refusal or "Fehler beim Hinzufügen der EM-Aufgaben: ...".
  std::string DispoEM(std::string_view Rufname, std::string_view Einsatznummer);

 private:
  void AddTelegramm(const std::string& text);
  void AddMassnahme(long long einsatz, const std::string& text, const std::string& user);
  void InsertMassnahme(long long einsatz, const std::string& text, const std::string& user);
  std::string AddEMAufgaben(const std::string& rufname, long long einsatz, const std::string& status);
  std::string GetISSI(std::string_view rufname);
  bool FilterApplies(long long id, long long einsatz);
  void Oeffnen(const std::string& text);

  Connection& oDB;
  std::vector<std::string> slTelegramme;
  std::string sUsername{kAufgabenUser};
};

}  // namespace vek
