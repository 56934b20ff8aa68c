// The drawing of the communication plan from the rows read for it
// (documents/kommplan.h).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vek::kommplan {

struct Abschnitt {
  std::string bezeichnung;
  std::string rufname;
  std::string kanal;
  std::string eal;
  std::string taktzeichen;
  int countId = 0;                     // subsections counted by the database
  std::vector<Abschnitt> unterabschnitte;  // read for top-level sections only
};

struct Plan {
  std::string placeLine;
  std::string elName, elRufname, elKanal, elTelefon, elTaktzeichen;
  bool showLst = false;
  std::string lstName, lstKommunikation;
  std::vector<Abschnitt> abschnitte;  // top-level, at least one
  std::string organisation;
  std::filesystem::path programFolder;  // where logo.png is looked for
};

// A failure while a page was drawn; no document comes of it.
class PageFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The PDF document's bytes. Runs on the calling thread (the document
// thread). Raises PageFailure.
std::string DrawPlan(const Plan& plan);

}  // namespace vek::kommplan
