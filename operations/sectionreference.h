// The temporary section reference of an operation import. While an imported
// operation N is written, a unit bound to it holds in EINSATZMITTEL.ABSCHNITT
// the text N + "_" + the section id of the file; when that section is
// created the reference becomes the new section's ID, and references left
// at the end are cleared (on every way out of the import).
#pragma once

#include <string>
#include <string_view>

namespace vek {

class Query;

// N + "_" + the file's section id, cut to the characters the column holds
// (both sides of a match are cut alike).
std::string SectionReference(long long einsatznummer, std::string_view fileSectionId);

// Sets ABSCHNITT to the new section's ID for every unit holding the
// reference of the file's section id (compared exactly, letter case too).
void ResolveSectionReference(Query& query, long long einsatznummer, std::string_view fileSectionId,
                             long long sectionId);

// Clears ABSCHNITT (NULL) of every unit whose ABSCHNITT still begins with
// N + "_" (the underscore taken literally, not as LIKE's any-character).
void ClearSectionReferences(Query& query, long long einsatznummer);

}  // namespace vek
