// An IEF document read for the import: parsed once, checked as a whole,
// every value the import writes taken from the tree (operations/ief.h).
// Nothing here touches the database.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// The values of the document, read before the first write.
struct IEFOperation {
  std::string ort, stichwort, interneNummer, meldung, schlagwort, meldender, telefon;
  double koordx = 0, koordy = 0;
  std::string elName, elRufname, elKanal;
};
struct IEFJournalEntry {
  std::tm time{};
  std::string user, verlaufid, typ, von, an, eintrag;
};
struct IEFUnit {
  std::string callsign;  // as read: lookup key and telegram
  std::string rufname, typ, issi, sectionId;
  int crew1 = 0, crew2 = 0, crew3 = 0, scba = 0;
};
struct IEFSection {
  std::string id, name, eal, kanal, rufname;
  bool main = false;  // a main section; the others belong to the main section before them
};
struct IEFDocument {
  IEFOperation op;
  std::vector<IEFJournalEntry> journal;
  std::vector<IEFUnit> units;
  std::vector<IEFSection> sections;
};

// Reads the file's bytes (UTF-8, a byte-order mark honoured, otherwise
// Windows-1252) as an IEF document; raises IEFDocumentError for a document
// the import refuses (operations/ief.h). Text values come cut to their
// columns' characters, journal kinds mapped to the stored journal words.
IEFDocument ReadIEFDocument(std::string_view document);

}  // namespace vek
