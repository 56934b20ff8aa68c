// Rows of an operation received from another server: feedback messages,
// journal entries, measures, sections, photos, damages, resources and
// patients (WriteRecords), and the deletion of damages, resources and
// patients (DeleteRecords). Each row names its operation by
// EINSATZ_UNIQUE_ID, its section by ABSCHNITT_UNIQUE_ID (a section its
// parent by PARENT_UNIQUE_ID) and itself by UNIQUE_ID; the writers turn these
// into local numbers.
//
// Records are skipped silently when their operation is unknown or closed or
// not released to the role; an existing feedback message, journal entry,
// measure or photo is never changed. An existing section, damage, resource or
// patient is updated only when its stored operation is open and released to
// the role as well (role "*" or empty: no such check), so a record can never
// reach a row of an operation the caller may not change. Both raise on a
// malformed body, a record without UNIQUE_ID (writing) or a database
// failure; the caller runs them inside the body's transaction, so a
// failure leaves nothing of the body. Neither sends
// anything: the caller announces the keys handed back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "api/inboundrecords.h"

namespace vek {

class Connection;

// The keys of one record written or deleted, in the order of the records.
struct InboundRowKeys {
  std::string operation;  // the local operation number
  // The row's local ID ("0" when none is found after the write); for a
  // section the section's ID.
  std::string id;
  // Damages: the section's local ID found for ABSCHNITT_UNIQUE_ID ("0" when
  // none); deletions: the row's stored section (EA_ID or ABSCHNITT_ID).
  std::string section;
  std::string uniqueId;  // the record's UNIQUE_ID
};

// Applies the body to one of the tables of operation rows (not einsaetze):
// one entry per record written. A record carrying EINSATZNUMMER fails its
// insert (the column then stands twice).
void WriteRecords(Connection& con, std::string_view body, InboundTable table,
                  std::vector<InboundRowKeys>& written, std::string_view user, std::string_view role);

// Deletes the rows of ea_schaeden, ressourcen_einsatz or patienten named by
// the records' UNIQUE_ID: one entry per row deleted; an unknown UNIQUE_ID
// hands back nothing.
void DeleteRecords(Connection& con, std::string_view body, InboundTable table,
                   std::vector<InboundRowKeys>& deleted, std::string_view role);

}  // namespace vek
