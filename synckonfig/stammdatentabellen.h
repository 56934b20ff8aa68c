// The master-data tables the sync service may be given, in the groups of the
// release buttons, and the rule that makes a table's default column list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/db_query.h"

namespace vek::synckonfig {

struct FreigabeGruppe {
  const char* caption;              // the button's caption ("&" marks its key)
  std::vector<const char*> tables;  // released in this order
};

// The 19 groups in the order of their buttons.
const std::vector<FreigabeGruppe>& FreigabeGruppen();

// The fixed table name equal to name (exact case), or nullptr: the only
// texts that are ever put into the column query.
const char* FesteTabelle(std::string_view name);

// The default column list of a table from its result columns: every column
// in result order except combined date-and-time columns (DATETIME,
// TIMESTAMP) and the columns named exactly "EINSATZNUMMER", "EINSATZ" and
// "SYNC_IMPORTED"; joined with ",".
std::string FreigabeFelder(const std::vector<FieldInfo>& fields);

}  // namespace vek::synckonfig
