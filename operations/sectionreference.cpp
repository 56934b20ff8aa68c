/*
 * Marks units with a provisional section text during an import and later replaces or clears it.
 * SectionReference builds the text, and ResolveSectionReference matches on the same function's
 * result, so a shortened reference is still found. Clearing must come after the last section is
 * resolved, as it also takes references that still wait for theirs.
 */
#include "operations/sectionreference.h"

#include "core/db_query.h"
#include "platform/text.h"

namespace vek {

namespace {

// Characters of EINSATZMITTEL.ABSCHNITT.
constexpr std::size_t kAbschnittLength = 100;

}  // namespace

std::string SectionReference(long long einsatznummer, std::string_view fileSectionId) {
  // Operation 4711 and section "3" of the file give "4711_3".
  std::string ref = std::to_string(einsatznummer) + "_";
  ref += fileSectionId;
  return text::Utf8Left(ref, kAbschnittLength);
}

void ResolveSectionReference(Query& query, long long einsatznummer, std::string_view fileSectionId,
                             long long sectionId) {
  query.SetSQL("UPDATE EINSATZMITTEL SET ABSCHNITT = :abschnitt WHERE BINARY ABSCHNITT = :ref");
  query.SetParam("abschnitt", DbValue(std::to_string(sectionId)));
  query.SetParam("ref", DbValue(SectionReference(einsatznummer, fileSectionId)));
  query.ExecSQL();
}

void ClearSectionReferences(Query& query, long long einsatznummer) {
  // The number is digits only; "!" escapes the underscore.
  query.SetSQL("UPDATE EINSATZMITTEL SET ABSCHNITT = NULL WHERE ABSCHNITT LIKE :prefix ESCAPE '!'");
  // For operation 12 the pattern is "12!_%", which matches "12_5". Without the escape the
  // underscore would stand for any character, and a resolved section ID such as "123" would be
  // cleared too.
  query.SetParam("prefix", DbValue(std::to_string(einsatznummer) + "!_%"));
  query.ExecSQL();
}

}  // namespace vek
