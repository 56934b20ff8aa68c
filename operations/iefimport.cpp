// A new operation from an IEF document: the document is read and checked
// as a whole (operations/iefdocument.h), and only then is anything written.
#include <ctime>
#include <exception>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/telegramtext.h"
#include "operations/ief.h"
#include "operations/iefdocument.h"
#include "operations/sectionreference.h"

namespace vek {

namespace {

// Binds each {name, value} of a statement.
void Bind(Query& q, std::initializer_list<std::pair<std::string_view, DbValue>> values) {
  for (const auto& [name, value] : values) q.SetParam(name, value);
}

long long InsertOperation(Query& q, const IEFOperation& op) {
  q.SetSQL(
      "INSERT INTO EINSAETZE (STATUS, ORT, STICHWORT_KLARTEXT, INTERNE_NUMMER, MELDUNG, SCHLAGWORT, MELDENDER,"
      " MELDEWEG_TELEFON, KOORDX, KOORDY) VALUES ('Alarmiert', :ort, :stichwort, :interne, :meldung, :schlagwort,"
      " :meldender, :telefon, :koordx, :koordy)");
  Bind(q, {{"ort", DbValue(op.ort)},
           {"stichwort", DbValue(op.stichwort)},
           {"interne", DbValue(op.interneNummer)},
           {"meldung", DbValue(op.meldung)},
           {"schlagwort", DbValue(op.schlagwort)},
           {"meldender", DbValue(op.meldender)},
           {"telefon", DbValue(op.telefon)},
           {"koordx", DbValue(op.koordx)},
           {"koordy", DbValue(op.koordy)}});
  q.ExecSQL();
  return static_cast<long long>(q.LastInsertId());
}

void InsertContact(Query& q, long long n, const IEFOperation& op) {
  q.SetSQL(
      "INSERT INTO EINSAETZE_KOMMUNIKATION (EINSATZNUMMER, EL_NAME, EL_RUFNAME, EL_KANAL)"
      " VALUES (:einsatz, :name, :rufname, :kanal)");
  Bind(q, {{"einsatz", DbValue(n)},
           {"name", DbValue(op.elName)},
           {"rufname", DbValue(op.elRufname)},
           {"kanal", DbValue(op.elKanal)}});
  q.ExecSQL();
}

void InsertJournal(Query& q, long long n, const std::vector<IEFJournalEntry>& journal) {
  q.SetSQL(
      "INSERT INTO EINSATZVERLAUF (ADD_TIMESTAMP, ADD_USER, VERLAUFID, EINSATZNUMMER, TYP, VON, AN, EINTRAG)"
      " VALUES (:zeit, :benutzer, :verlaufid, :einsatz, :typ, :von, :an, :eintrag)");
  for (const IEFJournalEntry& e : journal) {
    Bind(q, {{"zeit", DbValue::DateTime(e.time)},
             {"benutzer", DbValue(e.user)},
             {"verlaufid", DbValue(e.verlaufid)},
             {"einsatz", DbValue(n)},
             {"typ", DbValue(e.typ)},
             {"von", DbValue(e.von)},
             {"an", DbValue(e.an)},
             {"eintrag", DbValue(e.eintrag)}});
    q.ExecSQL();
  }
}

// Binds the unit when it is free, creating an unknown one first.
void ImportUnit(Query& q, long long n, const IEFUnit& u) {
  // Looked up under the name it is stored with, so that a call sign longer
  // than the column's 30 characters finds the unit made from it before.
  q.SetSQL("SELECT COUNT(*) AS N FROM EINSATZMITTEL WHERE RUFNAME = :rufname");
  q.SetParam("rufname", DbValue(u.rufname));
  q.Open();
  // An import running at the same moment may make the same unknown unit:
  // then its row stands and this insert changes nothing.
  if (q.Field("N").AsInteger() == 0) {
    q.SetSQL(
        "INSERT INTO EINSATZMITTEL (RUFNAME, TYP, FMSKENNUNG, FREMDFAHRZEUG)"
        " VALUES (:rufname, :typ, :issi, 1) ON DUPLICATE KEY UPDATE ID = ID");
    Bind(q, {{"rufname", DbValue(u.rufname)}, {"typ", DbValue(u.typ)}, {"issi", DbValue(u.issi)}});
    q.ExecSQL();
  }
  const long long total = static_cast<long long>(u.crew1) + u.crew2 + u.crew3;
  // Only a unit that belongs to no operation is bound; the update's
  // affected-row count decides, so of two imports at once one binds it.
  q.SetSQL(
      "UPDATE EINSATZMITTEL SET EINSATZ = :einsatz, EINSATZNUMMER = :einsatz, ABSCHNITT = :abschnitt,"
      " AUFTRAG = NULL, BESATZUNG_1 = :b1, BESATZUNG_2 = :b2, BESATZUNG_3 = :b3, BESATZUNG_GES = :ges,"
      " BESATZUNG_PA = :pa WHERE RUFNAME = :rufname AND EINSATZNUMMER IS NULL");
  auto crew = [&] {
    Bind(q, {{"einsatz", DbValue(n)},
             {"rufname", DbValue(u.rufname)},
             {"b1", DbValue(u.crew1)},
             {"b2", DbValue(u.crew2)},
             {"b3", DbValue(u.crew3)},
             {"ges", DbValue(total)},
             {"pa", DbValue(u.scba)}});
  };
  crew();
  q.SetParam("abschnitt", DbValue(SectionReference(n, u.sectionId)));
  q.ExecSQL();
  if (q.RowsAffected() != 1) return;
  q.SetSQL(
      "INSERT INTO EM_EINSAETZE (EINSATZNUMMER, RUFNAME, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES,"
      " BESATZUNG_PA) VALUES (:einsatz, :rufname, :b1, :b2, :b3, :ges, :pa)");
  crew();
  q.ExecSQL();
}

void ImportSections(Query& q, long long n, const std::vector<IEFSection>& sections) {
  long long mainId = -1;
  for (const IEFSection& s : sections) {
    q.SetSQL(
        "INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG, EAL, KANAL, RUFNAME, PARENT)"
        " VALUES (:einsatz, :name, :eal, :kanal, :rufname, :parent)");
    Bind(q, {{"einsatz", DbValue(n)},
             {"name", DbValue(s.name)},
             {"eal", DbValue(s.eal)},
             {"kanal", DbValue(s.kanal)},
             {"rufname", DbValue(s.rufname)},
             {"parent", DbValue(s.main ? -1LL : mainId)}});
    q.ExecSQL();
    const auto id = static_cast<long long>(q.LastInsertId());
    if (s.main) mainId = id;
    ResolveSectionReference(q, n, s.id, id);
  }
}

}  // namespace

std::string IEFImport(Connection& con, std::string_view document, std::vector<std::string>& telegrams,
                      ImportUnits* units) {
  const IEFDocument d = ReadIEFDocument(document);
  // One short transaction: a document that fails midway leaves nothing (the
  // temporary section references included).
  std::vector<std::string> sent;
  const std::string number = RunTransaction(con, [&](Connection& c) {
    sent.clear();
    if (units) units->Restart();
    auto q = NewQuery(c);
    const long long n = InsertOperation(*q, d.op);
    sent.push_back(BuildTelegram({"EINSATZ", "NEW", std::to_string(n)}));
    InsertContact(*q, n, d.op);
    InsertJournal(*q, n, d.journal);
    for (const IEFUnit& u : d.units) {
      if (units && !units->Admit(c, u.rufname)) continue;
      ImportUnit(*q, n, u);
      sent.push_back(BuildTelegram({"UPDATE", "EMITTEL", u.callsign}));
    }
    ImportSections(*q, n, d.sections);
    ClearSectionReferences(*q, n);
    return std::to_string(n);
  });
  telegrams.insert(telegrams.end(), sent.begin(), sent.end());
  return number;
}

}  // namespace vek
