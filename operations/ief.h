// IEF, the JSON exchange format in which one operation travels between
// command systems: its basic data, journal, units and sections.
//
//   std::string doc = IEFExport(*con, "12");          // one line of JSON
//   IEFExport(*con, "12", sink);                      // the same, piece by piece
//   std::vector<std::string> telegrams;
//   std::string n = IEFImport(*con, fileBytes, telegrams);  // a new operation
//   for (const auto& t : telegrams) SendTelegram(t);   // the caller sends them
//
// The export is written member by member with the JSON pair writers (key
// order, ": " after every key, "," between members, the two blanks after the
// version member "versEinsatzion"). The import reads some members under
// other names than the export writes them (externalID, lng), maps the
// journal kinds LOG, REQUEST, SITUATION and INFO to the stored journal words,
// and binds the units that are free.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "operations/exportbatches.h"
#include "operations/exportsink.h"
#include "operations/importunits.h"

namespace vek {

class Connection;

// The document of the operation, written into the sink piece by piece;
// the journal, units and sections are read batchRows rows at a time. An
// operation number without a row gives a document with empty texts and the
// default numbers (alarmTime of the zero date 30.12.1899, coordinates 0).
// Raises on a database failure and when the sink fails (ExportWriteError),
// with part of the document written.
void IEFExport(Connection& con, std::string_view einsatznummer, ExportSink& sink,
               std::size_t batchRows = kExportBatchRows);
// The same document as one text.
std::string IEFExport(Connection& con, std::string_view einsatznummer);

// A document the import refuses as a whole; nothing has been written.
class IEFDocumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Nesting of objects and arrays an imported document may have.
inline constexpr std::size_t kIEFMaxDepth = 32;

// Creates a new operation from the file's bytes (UTF-8, a byte-order mark
// honoured; a file that is not UTF-8 is read as Windows-1252) and gives its
// number. The whole document is checked before the first write: a text that
// is not JSON, nesting deeper than kIEFMaxDepth, a root that is not an
// object, basicData missing or not an object, journal, units, sections or
// subsections present but not arrays of objects raise IEFDocumentError.
// Below that level a missing member or one of another kind reads as "", 0
// or the current time. The writes are one short transaction (tried again
// on a conflict, part of the caller's transaction when it holds one): a
// failing statement ends the import and is raised, and nothing of it stays,
// the temporary section references included. The telegrams to send are
// appended to the list, in order, only when the import succeeded.
// With units, only the units it admits are created, bound and announced.
std::string IEFImport(Connection& con, std::string_view document, std::vector<std::string>& telegrams,
                      ImportUnits* units = nullptr);

}  // namespace vek
