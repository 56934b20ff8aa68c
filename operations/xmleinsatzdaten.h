// The einsatzdaten XML document: a whole operation as one element per
// database row, each row with one child element per column.
//
//   <einsatzdaten><einsatzkopf><EINSATZNUMMER>12</EINSATZNUMMER>...</einsatzkopf>
//   <einsatzmittel>...</einsatzmittel>...</einsatzdaten>      (one line, no declaration)
//
// Groups in this order, rows of a group by ID: einsatzkopf (EINSAETZE),
// connectdata (VEKCONNECT_EINSAETZE), patienten, massnahmen, rueckmeldungen,
// einsatzmittel (EM_EINSAETZE with STATUS, AUFTRAG, ABSCHNITT of the unit),
// einsatzverlauf, einsatzabschnitte, einsaetze_kommunikation (the first).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "operations/exportbatches.h"
#include "operations/exportsink.h"
#include "operations/importunits.h"

namespace vek {

// The document of the operation (the root alone for a number without an
// operation), written into the sink row by row; the rows of a group are read
// batchRows at a time. Takes its own pooled connection. A failing group ends
// that group, a failure outside the groups ends the rows, each logged as
// "Fehler EinsatzToXml: " + message; only complete rows are written and the
// root is always closed. Raises only when the sink fails (ExportWriteError).
void EinsatzToXml(std::string_view einsatznummer, ExportSink& sink, std::size_t batchRows = kExportBatchRows);
// The same document as one text; never raises.
std::string EinsatzToXml(std::string_view einsatznummer);

// A document refused before anything was written (the message says why).
class XmlImportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Creates a new operation from a document: the file's bytes (UTF-8, a
// byte-order mark honoured; bytes that are not UTF-8 read as Windows-1252).
// Gives the new operation number. The whole document is checked before the
// first write (XmlImportRefused: not XML, a DOCTYPE, deeper than 32 levels,
// no einsatzkopf); a failing operation, section or unit statement ends the
// import with its DbError. The writes are one short transaction (tried
// again on a conflict): a failed import leaves nothing, and the telegrams go
// out after the commit. A failing row of the other tables is left out. A
// UNIQUE_ID that the target table holds already is left to the database
// (a fresh one); one of another installation is kept.
// With units, only the units it admits are created, bound and changed.
std::string XmlToEinsatz(std::string_view document, ImportUnits* units = nullptr);

// One value of a row as the document holds it: the characters " & ' < > as
// entity references, the control characters other than tab, line feed and
// carriage return and every character above 127 as a character reference with
// upper-case hexadecimal digits (&#x0C; &#xDF; &#x20AC; &#x1F600;).
std::string EinsatzdatenEscape(std::string_view utf8);
// The same, appended to out.
void AppendEinsatzdatenEscaped(std::string& out, std::string_view utf8);

}  // namespace vek
