/*
 * Builds text reports by replacing the tags of a template with database content. GenerateProtokoll
 * loads a stored template and ReplaceTagsStd takes one from the caller; both set iEinsatzNummer
 * first, because CheckEinsatz and the tag queries read it. ExpandTags then hands tags to
 * ResolveTag, which runs the statement stored for a tag and calls itself for tags inside that
 * statement. SaveProtokoll writes the result of GenerateProtokoll to a file.
 */
#include "documents/reportengine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <system_error>

#include "core/db_helpers.h"
#include "core/filepaths.h"
#include "documents/reportengine_scan.h"
#include "platform/text.h"

namespace vek {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLevel = 5;
constexpr const char* kPatientFilter = "WHERE (PATIENTEN.ADDTIME>ADDDATE(CURRENT_TIMESTAMP,INTERVAL -24 HOUR)) AND ";

// Patient lists hold only the patients added in the last 24 hours.
std::string WithPatientFilter(std::string sql) {
  // Compared in lower case and with exactly one blank between the two words; other statements pass
  // through unchanged.
  if (text::AsciiLower(sql).find("from patienten") == std::string::npos) return sql;
  const std::size_t where = text::FindNoCase(sql, "where");
  if (where == std::string::npos) return sql;
  // The filter brings its own WHERE and ends in AND, so the old condition follows it: "WHERE ID=3"
  // becomes "WHERE (...) AND ID=3".
  return sql.replace(where, 5, kPatientFilter);
}

// Writes the bytes into the open file; raises with the system's reason.
void WriteAll(int fd, std::string_view bytes, const fs::path& file) {
  // The descriptor stays open on failure too; closing it is left to the caller.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw std::runtime_error("Datei \"" + file.string() + "\" kann nicht geschrieben werden: " +
                               std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

TVEKReportEngineSimple::TVEKReportEngineSimple(Connection& connection) : DBConnection(connection) {}

void TVEKReportEngineSimple::CheckEinsatz() const {
  auto q = OpenQuery(DBConnection, "SELECT EINSATZNUMMER FROM EINSAETZE WHERE EINSATZNUMMER = :param1",
                     {DbValue(iEinsatzNummer)});
  if (q->IsEmpty())
    throw std::runtime_error("Einsatz \"" + std::to_string(iEinsatzNummer) + "\" konnte nicht gefunden werden.");
}

std::string TVEKReportEngineSimple::GenerateProtokoll(std::string_view Name, std::int32_t EinsatzNummer) {
  iEinsatzNummer = EinsatzNummer;
  std::string protokoll;
  {
    // The block ends this query before the next ones run on the same connection.
    auto q = OpenQuery(DBConnection, "SELECT PROTOKOLL FROM PROTOKOLLE WHERE LOWER(NAME) = LOWER(:param1)",
                       {DbValue(Name)});
    if (q->IsEmpty())
      throw std::runtime_error("Report \"" + std::string(Name) + "\" konnte nicht gefunden werden.");
    protokoll = FieldAsStringDef(*q, "PROTOKOLL", "");
  }
  CheckEinsatz();
  return ExpandTags(protokoll, 1);
}

std::string TVEKReportEngineSimple::ReplaceTagsStd(std::string_view sReport, std::int32_t EinsatzNummer) {
  iEinsatzNummer = EinsatzNummer;
  CheckEinsatz();
  return ExpandTags(sReport, 1);
}

void TVEKReportEngineSimple::SaveProtokoll(std::string_view Name, std::string_view Dateiname,
                                           std::int32_t EinsatzNummer) {
  const auto file = MapDocumentTarget(Dateiname);
  if (!file) throw std::runtime_error("Verzeichnis konnte nicht erstellt werden.");
  std::error_code ec;
  const fs::path folder = file->parent_path();
  if (!folder.empty() && !fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    // ec still holds the result of create_directories when it is tested first; the second call
    // then overwrites it.
    if (ec || !fs::is_directory(folder, ec)) throw std::runtime_error("Verzeichnis konnte nicht erstellt werden.");
  }
  const int fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("Datei \"" + file->string() + "\" kann nicht angelegt werden: " + std::strerror(errno));
  try {
    // The report is generated and converted in full before the first byte is written, but after
    // the open has emptied the file. An unknown report or tag therefore leaves an empty file, not
    // a partial one.
    WriteAll(fd, text::Utf8ToCp1252(GenerateProtokoll(Name, EinsatzNummer) + "\r\n"), *file);
  } catch (...) {
    ::close(fd);  // left empty
    throw;
  }
  if (::close(fd) != 0)
    throw std::runtime_error("Datei \"" + file->string() + "\" kann nicht geschrieben werden: " + std::strerror(errno));
}

std::string TVEKReportEngineSimple::ExpandTags(std::string_view text, int level) {
  // The number is put in before the scan, so the tags are looked for in the text that already
  // contains it.
  return protokoll::ScanTags(protokoll::ReplaceEinsatzNummer(text, iEinsatzNummer),
                             [&](const std::string& tag) { return ResolveTag(tag, level + 1); });
}

std::string TVEKReportEngineSimple::ResolveTag(const std::string& tag, int level) {
  // Tags of the template itself arrive with level 2, so four can be nested and the fifth, at level
  // 6, raises. This also ends a tag whose statement contains itself.
  if (level > kMaxLevel) throw std::runtime_error("Maximale Rekursionstiefe überschritten!");
  std::string table;
  std::string felder;
  {
    // TABLE is a reserved word in MySQL, hence the backticks.
    auto q = OpenQuery(DBConnection, "SELECT `TABLE`, FELDER FROM PROTOKOLL_TAGS WHERE TAG = :param1",
                       {DbValue(tag)});
    if (q->IsEmpty()) throw std::runtime_error("Tag \"" + tag + "\" nicht gefunden");
    table = FieldAsStringDef(*q, "TABLE", "");
    felder = FieldAsStringDef(*q, "FELDER", "");
  }

  auto q = NewQuery(DBConnection);
  // An entry without SELECT, in any case, runs no statement of its own: the fields come from the
  // row of the current Einsatz.
  if (text::AsciiUpper(table).find("SELECT") == std::string::npos) {
    q->SetSQL("SELECT * FROM einsaetze WHERE einsatznummer = :vekeinsatz");
    q->SetParam("vekeinsatz", DbValue(iEinsatzNummer));
  } else {
    // The tags of the statement, each a text parameter in its place.
    std::map<std::string, std::string> values;  // parameter name -> value
    const std::string sql = protokoll::ScanTags(
        protokoll::ReplaceEinsatzNummer(table, iEinsatzNummer),
        [&](const std::string& inner) {
          // Numbered in order of appearance as vektag1, vektag2 and so on. A nested call has its
          // own map and query, so its names may repeat these.
          const std::string name = "vektag" + std::to_string(values.size() + 1);
          values[name] = ResolveTag(inner, level + 1);
          // The blanks keep the parameter name from running into the text beside the tag.
          return " :" + name + " ";
        },
        true);
    // At this point the statement holds parameter names instead of values, so a "where" inside a
    // value is not taken for the clause.
    q->SetSQL(WithPatientFilter(sql));
    for (const auto& [name, value] : values) q->SetParam(name, DbValue(value));
  }
  q->Open();
  // This text is also what an inner tag without rows passes on as its parameter value.
  if (q->IsEmpty()) return "--keine Daten vorhanden--";
  // A single row gets no line break, so its value can stand within a line or serve as a parameter;
  // with several rows each ends in one, the last included.
  if (q->RecordCount() == 1) return FormatFields(felder, *q);
  std::string out;
  for (q->First(); !q->Eof(); q->Next()) out += FormatFields(felder, *q) + "\r\n";
  return out;
}

}  // namespace vek
