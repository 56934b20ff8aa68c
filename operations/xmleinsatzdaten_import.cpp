// XmlToEinsatz: a new operation from an einsatzdaten document.
#include <exception>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/logfile.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/newoperation.h"
#include "operations/sectionreference.h"
#include "operations/unitassignment.h"
#include "operations/xmleinsatzdaten.h"
#include "operations/xmleinsatzdaten_doc.h"
#include "platform/germanformat.h"
#include "platform/text.h"

namespace vek {

namespace {

// The columns of a table as the database names them, with their kinds.
struct TableShape {
  std::string table;
  std::vector<std::string> names;
  std::vector<FieldType> types;

  // The index of the column named so (ignoring case), -1 for none.
  int Find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (text::SameTextAscii(names[i], name)) return static_cast<int>(i);
    return -1;
  }
};

TableShape LoadShape(Connection& con, const char* table) {
  auto q = OpenQuery(con, "SELECT * FROM " + QuoteIdentifier(table) + " LIMIT 0");
  TableShape s{table, {}, {}};
  for (const FieldInfo& f : q->Fields()) {
    s.names.push_back(f.name);
    s.types.push_back(f.type);
  }
  return s;
}

// The tables the import writes, read before the first write.
struct Shapes {
  TableShape einsaetze, patienten, massnahmen, kommunikation, rueckmeldungen, verlauf, emEinsaetze,
      einsatzmittel, abschnitte;

  explicit Shapes(Connection& con)
      : einsaetze(LoadShape(con, "EINSAETZE")),
        patienten(LoadShape(con, "PATIENTEN")),
        massnahmen(LoadShape(con, "MASSNAHMEN")),
        kommunikation(LoadShape(con, "EINSAETZE_KOMMUNIKATION")),
        rueckmeldungen(LoadShape(con, "RUECKMELDUNGEN")),
        verlauf(LoadShape(con, "EINSATZVERLAUF")),
        emEinsaetze(LoadShape(con, "EM_EINSAETZE")),
        einsatzmittel(LoadShape(con, "EINSATZMITTEL")),
        abschnitte(LoadShape(con, "EINSATZABSCHNITTE")) {}

  // The table of a row element written by ImportXmlRow, nullptr for others.
  const TableShape* RowTable(const std::string& element) const {
    if (element == "patienten") return &patienten;
    if (element == "massnahmen") return &massnahmen;
    if (element == "einsaetze_kommunikation") return &kommunikation;
    if (element == "rueckmeldungen") return &rueckmeldungen;
    if (element == "einsatzverlauf") return &verlauf;
    return nullptr;
  }
};

bool IsNumberColumn(FieldType t) {
  return t == FieldType::Single || t == FieldType::Double || t == FieldType::Decimal;
}

// Columns and values of one row; a column named twice keeps its first value.
struct Row {
  std::vector<std::string> columns;
  std::vector<DbValue> values;

  bool Has(std::string_view column) const {
    for (const auto& c : columns)
      if (text::SameTextAscii(c, column)) return true;
    return false;
  }
  void Remove(std::string_view column) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      if (text::SameTextAscii(columns[i], column)) {
        columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(i));
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  void Add(const std::string& column, DbValue value) {
    if (Has(column)) return;
    columns.push_back(column);
    values.push_back(std::move(value));
  }
  // The element's value for a column of the shape: numbers bound as numbers.
  void AddValue(const TableShape& shape, int index, DbValue value) {
    if (IsNumberColumn(shape.types[index]) && value.kind() == DbValue::Kind::Text) {
      if (auto d = german::ParseFloat(value.text())) value = DbValue(*d);
    }
    Add(shape.names[index], std::move(value));
  }
};

// A document of this database carries the identities of the rows it was
// made from: a UNIQUE_ID that the table holds already is left to the
// database, which gives the new row a fresh one; one of another
// installation is kept, so the interface still matches its rows.
Row WithoutTakenUniqueId(Connection& con, const TableShape& shape, Row row) {
  for (std::size_t i = 0; i < row.columns.size(); ++i) {
    if (!text::SameTextAscii(row.columns[i], "UNIQUE_ID")) continue;
    if (row.values[i].isNull() ||
        !OpenQuery(con, "SELECT 1 FROM " + QuoteIdentifier(shape.table) + " WHERE UNIQUE_ID = :param1 LIMIT 1",
                   {row.values[i]})
             ->IsEmpty())
      row.Remove("UNIQUE_ID");
    break;
  }
  return row;
}

// A failure that a row may be left out for: not one that ended the
// transaction (a conflict, a lost connection).
bool MayLeaveOut(Connection& con, const std::exception& e) {
  if (con.IsBroken()) return false;
  const auto* db = dynamic_cast<const DbError*>(&e);
  return !(db && IsTransactionConflict(*db));
}

long long Insert(Connection& con, const TableShape& shape, const Row& given) {
  const Row row = WithoutTakenUniqueId(con, shape, given);
  std::string names, params;
  for (std::size_t i = 0; i < row.columns.size(); ++i) {
    names += (i ? ", " : "") + QuoteIdentifier(row.columns[i]);
    params += (i ? ", :param" : ":param") + std::to_string(i + 1);
  }
  auto q = NewQuery(con);
  q->SetSQL("INSERT INTO " + QuoteIdentifier(shape.table) + " (" + names + ") VALUES (" + params + ")");
  q->SetParamList(row.values);
  q->ExecSQL();
  return static_cast<long long>(q->LastInsertId());
}

// UPDATE table SET the row's columns WHERE every column of where equals
// its value.
void Update(Connection& con, const TableShape& shape, const Row& given, const Row& where) {
  const Row set = WithoutTakenUniqueId(con, shape, given);
  if (set.columns.empty()) return;
  std::string assignments, condition;
  std::vector<DbValue> values = set.values;
  for (std::size_t i = 0; i < set.columns.size(); ++i)
    assignments += (i ? ", " : "") + QuoteIdentifier(set.columns[i]) + " = :param" + std::to_string(i + 1);
  for (std::size_t i = 0; i < where.columns.size(); ++i) {
    condition += (i ? " AND " : "") + QuoteIdentifier(where.columns[i]) + " = :param" +
                 std::to_string(values.size() + 1);
    values.push_back(where.values[i]);
  }
  ExecuteSQL(con, "UPDATE " + QuoteIdentifier(shape.table) + " SET " + assignments + " WHERE " + condition, values);
}

Row Where(std::initializer_list<std::pair<const char*, DbValue>> pairs) {
  Row r;
  for (const auto& [column, value] : pairs) r.Add(column, value);
  return r;
}

// The operation row, its status and its measure; gives N.
long long ImportEinsatzkopf(Connection& con, const Shapes& shapes, const pugi::xml_node& kopf,
                            std::vector<std::string>& telegrams) {
  Row row;
  for (pugi::xml_node c = kopf.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string name = LowerName(c);
    if (name == "einsatznummer" || name == "vekcsrvid") continue;
    const int col = shapes.einsaetze.Find(name);
    if (col >= 0) row.AddValue(shapes.einsaetze, col, XmlValueToSQL(ElementText(c)));
  }
  const long long n = Insert(con, shapes.einsaetze, row);
  telegrams.push_back(BuildTelegram({"EINSATZ", "NEW", std::to_string(n)}));
  // an imported closed operation stays closed
  ExecuteSQL(con,
             "UPDATE EINSAETZE SET STATUS = :param1 WHERE EINSATZNUMMER = :param2 AND NOT (STATUS <=> :param3)",
             {DbValue(kStatusErfasst), DbValue(n), DbValue(kStatusGeschlossen)});
  ExecuteSQL(con, "INSERT INTO MASSNAHMEN (EINSATZNUMMER, ADD_USER, EINTRAG) VALUES (:param1, :param2, :param3)",
             {DbValue(n), DbValue("Import"), DbValue("Einsatz aus XML-Import erzeugt.")});
  return n;
}

// The columns of a row element for its table: not id, einsatznummer and
// vekcsrvid; an einsatznummer child gives N. emptyMeldender: an empty
// meldender element is the empty text, not NULL.
Row CollectRow(const TableShape& shape, const pugi::xml_node& element, long long n, bool emptyMeldender) {
  Row row;
  bool number = false;
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string name = LowerName(c);
    if (name == "einsatznummer") number = true;
    if (name == "id" || name == "einsatznummer" || name == "vekcsrvid") continue;
    const int col = shape.Find(name);
    if (col < 0) continue;
    DbValue value = XmlValueToSQL(ElementText(c));
    if (emptyMeldender && name == "meldender" && value.isNull()) value = DbValue("");
    row.AddValue(shape, col, std::move(value));
  }
  if (number) {
    const int col = shape.Find("einsatznummer");
    if (col >= 0) row.Add(shape.names[col], DbValue(n));
  }
  return row;
}

// A row of the other tables; a row that fails is left out.
void ImportXmlRow(Connection& con, const TableShape& shape, const pugi::xml_node& element, long long n) {
  try {
    Insert(con, shape, CollectRow(shape, element, n, true));
  } catch (const std::exception& e) {
    // the row is left out, the import goes on
    if (!MayLeaveOut(con, e)) throw;
  }
}

// A unit of the file: its assignment row, the unit bound to N while it is
// free, the crew of the file, the unit's telegram.
void ImportXmlEinsatzmittel(Connection& con, const Shapes& shapes, const pugi::xml_node& element, long long n,
                            ImportUnits* units, std::vector<std::string>& telegrams) {
  const TableShape& em = shapes.emEinsaetze;
  const TableShape& unit = shapes.einsatzmittel;
  Row assignment;  // the file's columns of EM_EINSAETZE, the operation first
  assignment.Add(em.names[em.Find("EINSATZNUMMER")], DbValue(n));
  Row crew;        // crew columns of both tables
  std::string rufname, status;
  std::optional<std::string> abschnitt, auftrag;
  bool active = false;
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string name = LowerName(c);
    const std::string value = ElementText(c);
    if (name == "status") status = value;
    if (name == "abschnitt" && !abschnitt) abschnitt = value;
    if (name == "auftrag" && !auftrag) auftrag = value;
    if (name == "einsatznummer" || name == "status" || name == "abschnitt" || name == "auftrag" || name == "id")
      continue;
    const int col = em.Find(name);
    if (col < 0) continue;
    assignment.AddValue(em, col, XmlValueToSQL(value));
    if (name.find("bes") != std::string::npos && !value.empty() && unit.Find(name) >= 0)
      crew.Add(em.names[col], DbValue(value));
    if (name == "rufname" && rufname.empty()) rufname = value;
    if (name == "aktiv") active = value == "1";
  }
  if (rufname.empty()) return;
  if (units && !units->Admit(con, rufname)) return;

  if (active) {
    auto q = OpenQuery(con, "SELECT 1 FROM EINSATZMITTEL WHERE RUFNAME = :param1", {DbValue(rufname)});
    if (q->IsEmpty()) {
      try {
        ExecuteSQL(con, "INSERT INTO EINSATZMITTEL (RUFNAME, FREMDFAHRZEUG) VALUES (:param1, 1)",
                   {DbValue(rufname)});
      } catch (const std::exception& e) {
        if (!MayLeaveOut(con, e)) throw;
        status.clear();  // no unit to set it on; the binding below finds none either
      }
    }
    // Bound only while free; its assignment row only then (a unit serving
    // another operation keeps it and its status).
    if (auto id = AssignUnit(con, {rufname, n, ""})) {
      Update(con, em, assignment, Where({{"ID", DbValue(*id)}}));
      Row place;
      const std::string ref = abschnitt && !abschnitt->empty() ? SectionReference(n, *abschnitt) : std::string();
      place.Add("ABSCHNITT", ref.empty() ? DbValue() : DbValue(ref));
      place.Add("AUFTRAG", auftrag && !auftrag->empty() ? DbValue(*auftrag) : DbValue());
      if (!status.empty()) place.Add("STATUS", DbValue(status));
      Update(con, unit, place, Where({{"RUFNAME", DbValue(rufname)}, {"EINSATZ", DbValue(n)}}));
    }
  } else {
    // an earlier assignment of the unit: its row, unless the unit is
    // already active in N
    auto q = OpenQuery(con, "SELECT 1 FROM EM_EINSAETZE WHERE RUFNAME = :param1 AND AKTIV = 1 AND EINSATZNUMMER = :param2",
                       {DbValue(rufname), DbValue(n)});
    if (q->IsEmpty()) Insert(con, em, assignment);
  }
  if (!crew.columns.empty()) {
    Update(con, unit, crew, Where({{"RUFNAME", DbValue(rufname)}}));
    Update(con, em, crew, Where({{"RUFNAME", DbValue(rufname)}, {"AKTIV", DbValue(1)}}));
  }
  telegrams.push_back(BuildTelegram({"UPDATE", "EMITTEL", rufname}));
}

// The sections of the file; sub-sections get the new ID of their imported
// parent, a parent that names no imported section becomes -1.
void ImportXmlSections(Connection& con, const Shapes& shapes, const pugi::xml_node& root, long long n) {
  struct Imported {
    long long id;
    std::string parent;
  };
  std::vector<Imported> imported;
  std::map<std::string, long long> newIds;  // file id -> new ID
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element || LowerName(c) != "einsatzabschnitte") continue;
    std::optional<std::string> oldId, parent;
    for (pugi::xml_node f = c.first_child(); f; f = f.next_sibling()) {
      if (f.type() != pugi::node_element) continue;
      const std::string name = LowerName(f);
      if (name == "id" && !oldId) oldId = ElementText(f);
      if (name == "parent" && !parent) parent = ElementText(f);
    }
    const long long s = Insert(con, shapes.abschnitte, CollectRow(shapes.abschnitte, c, n, false));
    if (oldId && !oldId->empty()) {
      ResolveSectionReference(*NewQuery(con), n, *oldId, s);
      newIds.emplace(*oldId, s);
    }
    if (parent && *parent != "-1") imported.push_back({s, *parent});
  }
  for (const Imported& i : imported) {
    const auto p = newIds.find(i.parent);
    ExecuteSQL(con, "UPDATE EINSATZABSCHNITTE SET PARENT = :param1 WHERE ID = :param2",
               {DbValue(p == newIds.end() ? -1LL : p->second), DbValue(i.id)});
  }
}

}  // namespace

std::string XmlToEinsatz(std::string_view document, ImportUnits* units) {
  EinsatzdatenDocument doc;
  ReadEinsatzdatenDocument(text::DecodeTextFile(document), doc);
  auto con = NewConnection();
  const Shapes shapes(*con);
  // One short transaction: a document that fails midway leaves nothing, and
  // the telegrams go out only after the commit.
  std::vector<std::string> telegrams;
  const long long n = RunTransaction(*con, [&](Connection& c) {
    telegrams.clear();
    if (units) units->Restart();
    const long long number = ImportEinsatzkopf(c, shapes, doc.einsatzkopf, telegrams);
    for (pugi::xml_node node = doc.root.first_child(); node; node = node.next_sibling()) {
      if (node.type() != pugi::node_element) continue;
      const std::string name = LowerName(node);
      if (const TableShape* table = shapes.RowTable(name)) ImportXmlRow(c, *table, node, number);
      else if (name == "einsatzmittel") ImportXmlEinsatzmittel(c, shapes, node, number, units, telegrams);
    }
    ImportXmlSections(c, shapes, doc.root, number);
    ClearSectionReferences(*NewQuery(c), number);
    return number;
  });
  for (const std::string& telegram : telegrams) SendTelegram(telegram);
  return std::to_string(n);
}

}  // namespace vek
