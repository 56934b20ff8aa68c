#include "api/inboundeinsaetze.h"

#include <thread>

#include "api/apikonfig.h"
#include "api/freigabecheck.h"
#include "api/inboundrecords.h"
#include "api/uniqueidlock.h"
#include "api/wsregistry.h"
#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/logfile.h"

namespace vek {

namespace {

constexpr std::string_view kGeschlossen = "Geschlossen";

struct Match {
  long long number = 0;
  bool closed = false;
};

// The first row of the operations with the key's value; the year rule for
// the keys other than UNIQUE_ID. A locking read (see api/uniqueidlock.h):
// the rows of the key, or the place of a new one, stay locked until the
// body's commit, so parallel posters of one operation make it once.
bool FindOperation(Query& q, std::string_view column, const std::string& value, bool thisYear,
                   Match& match) {
  InboundStatement s("SELECT EINSATZNUMMER, STATUS FROM einsaetze WHERE ");
  s.Text(QuoteIdentifier(column)).Text(" = ").Value(DbValue(value));
  if (thisYear) s.Text(" AND YEAR(EROEFF) = YEAR(NOW())");
  s.Text(" ORDER BY EINSATZNUMMER FOR UPDATE");
  s.Open(q);
  const bool found = !q.Eof();
  if (found) {
    match.number = q.Field(0).AsInteger();
    match.closed = q.Field(1).AsString() == kGeschlossen;
  }
  q.Close();
  return found;
}

// The status of a new operation as its insert writes it: in storm mode
// (option UNWETTERMODUS "1") a record that carries keyword and kind becomes
// "Unwetter" unless its keyword is exempt (STICHWORTE.nounwetter 1), else
// it keeps the status it has. The insert decides it itself, reading the
// option and the keyword on its way (no statement of their own): a
// subquery of a writing statement reads the rows locked (shared), so the
// option cannot change under the body once its first record read it, and
// the body's records see one value of it. The option is compared byte for
// byte, an empty or missing one counting as "0".
void AppendStatus(InboundStatement& s, const JsonRecord& record, DbValue status) {
  auto member = [&](const char* name) { return record.IsNull(name) ? DbValue() : DbValue(record.at(name)); };
  // The keyword is looked up only in storm mode (the outer CASE decides
  // first); the status is bound once for both ends.
  s.Text(",`STATUS`=CASE WHEN CAST(COALESCE((SELECT NULLIF(`WERT`, '') FROM `OPTIONEN` WHERE `NAME` = "
         "'UNWETTERMODUS' LIMIT 1), '0') AS BINARY) <> '1' THEN ")
      .Value(status)
      .Text(" WHEN (SELECT `nounwetter` FROM `STICHWORTE` WHERE `einsatzart` = ")
      .Value(member("EINSATZART"))
      .Text(" AND `stichwort` = ")
      .Value(member("STICHWORT"))
      .Text(" LIMIT 1) <=> 1 THEN ")
      .Value(std::move(status))
      .Text(" ELSE 'Unwetter' END");
}

// storm: the record carries keyword and kind, so its status follows the
// storm rule (AppendStatus): its STATUS member is taken out and written
// through that rule.
long long InsertOperation(Query& q, JsonRecord& record, bool storm) {
  DbValue status;
  if (storm) {
    if (!record.IsNull("STATUS")) status = DbValue(record.at("STATUS"));
    record.Remove("STATUS");
  }
  for (int attempt = 1;; ++attempt) {
    try {
      // Without RETURNING, so that the statement is kept on the connection
      // for the next record of the same members; the number is the one the
      // insert generated.
      InboundStatement s("INSERT INTO einsaetze SET ");
      s.Assignments(record);
      if (storm) AppendStatus(s, record, status);
      s.Run(q);
      const auto number = static_cast<long long>(q.LastInsertId());
      q.Close();
      // written: not tried again whatever it gave
      if (number <= 0) throw InboundError("Der neue Einsatz hat keine Einsatznummer erhalten");
      return number;
    } catch (const InboundError&) {
      throw;
    } catch (const DbError& e) {
      q.Close();
      // The server gave the whole transaction up: the body runs again; a
      // column gone is the field list's (api/inboundrecords.h).
      if (IsTransactionConflict(e) || IsChangedTableError(e)) throw;
      if (attempt == kNeuerEinsatzVersuche)
        throw InboundError(std::string("Fehler beim Anlegen eines neuen Einsatzes: ") + e.what());
    } catch (const std::exception& e) {
      q.Close();
      if (attempt == kNeuerEinsatzVersuche)
        throw InboundError(std::string("Fehler beim Anlegen eines neuen Einsatzes: ") + e.what());
    }
    std::this_thread::sleep_for(kNeuerEinsatzPause);
  }
}

// A match by EXTERNAL_ID or INTERNE_NUMMER takes the sender's UNIQUE_ID.
// The operation that holds that key already when the matched one does not:
// writing it would make two operations of one key, so the record is
// skipped. 0 when the write is sound (nobody else holds the key, or the
// matched operation holds it too: twins from before stay as they are).
long long OtherHolderOfUniqueID(Query& q, const JsonRecord& record, long long matched) {
  const std::string uniqueId = MemberText(record, "UNIQUE_ID");
  if (matched == 0 || uniqueId.empty()) return 0;
  InboundStatement s("SELECT EINSATZNUMMER FROM einsaetze WHERE UNIQUE_ID = ");
  s.Value(DbValue(uniqueId)).Text(" ORDER BY EINSATZNUMMER FOR UPDATE");
  s.Open(q);
  long long holder = 0;
  bool matchedHolds = false;
  for (; !q.Eof(); q.Next()) {
    const long long number = q.Field(0).AsInteger();
    if (number == matched)
      matchedHolds = true;
    else if (holder == 0)
      holder = number;
  }
  q.Close();
  return matchedHolds ? 0 : holder;
}

}  // namespace

void UpsertEinsaetze(Connection& con, std::string_view body, std::vector<std::string>& telegrams,
                     std::vector<OperationEvent>& events, std::string_view user, std::string_view role) {
  auto q = NewQuery(con);
  ForEachInboundRecord(*q, body, InboundTable::kEinsaetze, [&](JsonRecord& record) {
    if (record.empty()) return;
    if (MemberText(record, "STATUS") == kGeschlossen) return;

    Match match;
    bool closed = false;
    // Whether the operation matched last is the first holder of the
    // record's UNIQUE_ID (so no other operation can hold it before it).
    bool matchedByUniqueID = false;
    const struct {
      const char* column;
      bool thisYear;
    } keys[] = {{"UNIQUE_ID", false}, {"EXTERNAL_ID", true}, {"INTERNE_NUMMER", true}};
    for (const auto& key : keys) {
      const std::string value = MemberText(record, key.column);
      if (value.empty()) continue;
      Match found;
      bool known = FindOperation(*q, key.column, value, key.thisYear, found);
      // A key no operation holds yet is claimed before anything is written
      // (api/uniqueidlock.h): a new operation, or the one matched below that
      // takes it over, is then the only one of its key across a cluster. A
      // key claimed before is looked up again behind its claim.
      if (!known && std::string_view(key.column) == "UNIQUE_ID" && !ClaimUniqueID(con, "einsaetze", value))
        known = FindOperation(*q, key.column, value, key.thisYear, found);
      if (!known) continue;
      match = found;
      matchedByUniqueID = std::string_view(key.column) == "UNIQUE_ID";
      if (found.closed) {
        closed = true;
        break;
      }
    }
    if (closed) return;

    record.Remove("EINSATZNUMMER");
    StampUser(record, "LASTCHANGE_USER", user);

    if (match.number != 0) {
      if (!role.empty() && !CheckFreigabe(*q, role, match.number, false)) return;
      if (const long long holder = matchedByUniqueID ? 0 : OtherHolderOfUniqueID(*q, record, match.number)) {
        addlogsync("[ERROR] " + UniqueIDTakenMessage("einsaetze", MemberText(record, "UNIQUE_ID"), holder,
                                                     match.number));
        return;
      }
      for (const char* kept : {"EROEFF", "EROEFF_BENUTZER", "MELDUNGSEINGANG", "MELDUNGSEINGANG_BENUTZER"})
        record.Remove(kept);
      InboundStatement s("UPDATE einsaetze SET ");
      if (s.Assignments(record)) {
        s.Text(" WHERE EINSATZNUMMER = ").Value(DbValue(match.number));
        AddLastChangeRule(s, record);
        s.Run(*q);
      }
      const std::string n = std::to_string(match.number);
      telegrams.push_back("EINSATZ|UPDATE|" + n + "|API");
      events.push_back({BuildWSEvent("EINSATZ", "UPDATE", n, user, ""), n});
      return;
    }

    if (!record.contains("STATUS")) record.Set("STATUS", "Erfasst");
    StampUser(record, "EROEFF_BENUTZER", user);
    if (!user.empty() && CurrentAPIKonfig().NameModus != 1)
      record.Set("MELDUNGSEINGANG_BENUTZER", record.at("EROEFF_BENUTZER"));
    const long long number =
        InsertOperation(*q, record, record.contains("STICHWORT") && record.contains("EINSATZART"));
    InboundStatement release(
        "INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, FREIGABE_HAUPTORT) VALUES (");
    release.Value(DbValue(number)).Text(", ").Value(DbValue(role)).Text(", 0)");
    release.Run(*q);
    const std::string n = std::to_string(number);
    telegrams.push_back("EINSATZ|NEW|" + n + "|API");
    telegrams.push_back("ALARM|AUFGABEN|START|" + n);
    telegrams.push_back("ALARM|AUFGABEN|AAO|" + n);
    telegrams.push_back("ALARM|AUSLOESEN");
    events.push_back({BuildWSEvent("EINSATZ", "NEW", n, user, ""), n});
  });
}

void CloseEinsaetze(Connection& con, std::string_view body, std::vector<std::string>& numbers,
                    std::string_view user, std::string_view role, bool mainPlaceOnly) {
  auto q = NewQuery(con);
  ForEachInboundRecord(*q, body, InboundTable::kEinsaetze, [&](JsonRecord& record) {
    if (record.empty()) return;
    const std::string uniqueId = MemberText(record, "UNIQUE_ID");
    if (uniqueId.empty()) return;
    Match match;
    if (!FindOperation(*q, "UNIQUE_ID", uniqueId, false, match) || match.closed) return;
    InboundStatement units("SELECT 1 FROM EINSATZMITTEL WHERE EINSATZ = ");
    units.Value(DbValue(match.number)).Text(" LIMIT 1");
    units.Open(*q);
    const bool assigned = !q->Eof();
    q->Close();
    if (assigned) return;
    if (!role.empty() && !CheckFreigabe(*q, role, match.number, mainPlaceOnly)) return;
    record.Remove("EINSATZNUMMER");
    record.Remove("UNIQUE_ID");
    StampUser(record, "ENDE_BENUTZER", user);
    InboundStatement s("UPDATE einsaetze SET ");
    if (s.Assignments(record)) {
      s.Text(" WHERE EINSATZNUMMER = ").Value(DbValue(match.number));
      s.Run(*q);
    }
    numbers.push_back(std::to_string(match.number));
  });
}

}  // namespace vek
