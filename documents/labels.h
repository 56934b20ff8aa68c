// Patient labels and wristbands of the casualty collection point: one PDF
// page for one row of PATIENTEN, the label (230 x 142 pt) or the wristband
// (153 x 48 pt), each text in its rectangle placed from the page's top
// left in points. Runs while the report mutex is held.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vek {

// Reads the patient row (ID bound as text) and writes the document; a
// failure is logged as "Fehler bei \"generatelabel\". (...)" and leaves no
// document; its message goes to failure when asked for. A database without
// KRANKENKASSE gives an empty insurer line.
void makeetikett(const std::filesystem::path& file, std::string_view id, bool small,
                 std::string* failure = nullptr);

// The texts of one label.
struct LabelTexts {
  std::string number;      // UHS_PATNUMMER
  std::string insurer;     // KRANKENKASSE
  std::string insurerId;   // KRANKENKASSE_ID (not printed)
  std::string insuredId;   // VERSICHERTEN_ID (not printed)
  std::string name;        // NAME + ", " + VORNAME
  std::string street;      // first 22 characters of STRASSE + " " + HAUSNUMMER
  std::string place;       // PLZ + " " + ORT
  std::string birthDate;   // GEBDATUM
};

// Fills the page and writes the PDF file (title "Report VEKweb"); raises
// on failure.
void generatelabel(const std::filesystem::path& file, const LabelTexts& texts, bool small);

// The PDF bytes of the page.
std::string LabelPdf(const LabelTexts& texts, bool small);

}  // namespace vek
