// The protocol template engine: texts with tags between "<%" and "%>" filled
// for one operation. The automatic tasks of an operation use it to turn the
// protocol templates of table PROTOKOLLE, and single texts of a task (a file
// name to open, for example), into finished texts.
//
//   TVEKReportEngineSimple engine(*connection);   // the caller's connection
//   std::string text = engine.GenerateProtokoll("Einsatzprotokoll", 4711);
//   std::string path = engine.ReplaceTagsStd("C:\\Protokolle\\<%EINSATZNUMMER%>.txt", 4711);
//   engine.SaveProtokoll("Einsatzprotokoll", path, 4711);
//
// Tags. "<%EINSATZNUMMER%>" (any case) is the operation number. Every other
// tag names a row of PROTOKOLL_TAGS by its whole text (TAG, "<%" and "%>"
// included): TABLE is a SELECT statement, or any text without the word
// SELECT for the operation's own row of EINSAETZE; FELDER is the field
// template that each result row is written with. No row gives
// "--keine Daten vorhanden--", several rows give one line each, every line
// ended by CR LF. Statements may hold tags themselves: their values are bound
// as text parameters in the tag's place (a pair of single quotes directly
// around the tag belongs to the place, so '<%ORT%>' and <%ORT%> are the same
// parameter), never written into the statement; a tag inside a quoted
// literal is not such a place and the statement fails. "<%EINSATZNUMMER%>"
// becomes the number itself. Tags nest through statements down to level 5
// (a template's tags are level 2). Statements on PATIENTEN ("from patienten")
// keep only patients added in the last 24 hours: their first "where" gets the
// condition in front. The statements themselves are administrator data and
// run as stored.
//
// Field tags: "<%" + column + "|" + option + "|" + ... + "%>" with the
// options LENGTH=n (at most 100000), DEFAULT=text, TRUE=text, FALSE=text,
// FORMAT=pattern (default "0,0"), FORMATDATE=pattern (default "DD.MM.YYYY HH:NN:SS"), BOOL;
// one other option alone is the DEFAULT text, two are the TRUE and FALSE
// texts with BOOL on. The options are examined from the last to the first.
// Values by the column's type (of the MariaDB connector):
//   NULL                                    the DEFAULT text, as a text
//   TINYINT(1)                              TRUE text when above 0, else FALSE
//   other TINYINT, SMALLINT, MEDIUMINT,     with BOOL as TINYINT(1); otherwise
//   INT, YEAR (signed or not), FLOAT,       the value as a whole number
//   DOUBLE                                  written with FORMAT
//   DATE, DATETIME, TIMESTAMP               written with FORMATDATE
//   BIGINT, DECIMAL and all others          the text (COUNT(*) too), cut to
//                                           LENGTH and padded with blanks
// Text that a value brings in is never scanned for tags again.
//
// Failures raise std::runtime_error (the database layer's DbError for
// statements and unknown columns) with these messages; a failure ends the
// whole call and no partly filled text is returned:
//   "Report \"<name>\" konnte nicht gefunden werden."
//   "Einsatz \"<number>\" konnte nicht gefunden werden."
//   "Tag \"<tag>\" nicht gefunden"
//   "Maximale Rekursionstiefe überschritten!"
//   "Verzeichnis konnte nicht erstellt werden."
//
// Threads: an engine belongs to the task that made it and runs on that
// task's thread and connection; it keeps no shared state. Every query it
// opens is freed after use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vek {

class Connection;
class Query;

class TVEKReportEngineSimple {
 public:
  // The connection stays the caller's and must outlive the engine.
  explicit TVEKReportEngineSimple(Connection& DBConnection);
  TVEKReportEngineSimple(const TVEKReportEngineSimple&) = delete;
  TVEKReportEngineSimple& operator=(const TVEKReportEngineSimple&) = delete;

  // The protocol template whose NAME equals Name ignoring case, filled for
  // the operation.
  std::string GenerateProtokoll(std::string_view Name, std::int32_t EinsatzNummer);
  // The text sReport filled for the operation.
  std::string ReplaceTagsStd(std::string_view sReport, std::int32_t EinsatzNummer);
  // Writes GenerateProtokoll's text and a CR LF into the file Dateiname
  // (Windows-1252, an existing file replaced; missing folders are made). A
  // Windows path ("D:\Protokolle\x.txt") maps through [Dateipfade] of
  // vekweb.ini as the file links do; a relative path counts from the
  // program folder. When the text cannot be made the file is left empty and
  // the failure raised.
  void SaveProtokoll(std::string_view Name, std::string_view Dateiname, std::int32_t EinsatzNummer);

 private:
  void CheckEinsatz() const;
  std::string ExpandTags(std::string_view text, int level);
  std::string ResolveTag(const std::string& tag, int level);
  std::string FormatFields(std::string_view felder, const Query& row) const;

  std::int32_t iEinsatzNummer = 0;
  Connection& DBConnection;
};

}  // namespace vek
