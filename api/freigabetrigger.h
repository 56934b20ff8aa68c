// The three triggers that fill the release table einsatz_freigabe: the
// operation's place and the opening API user's place on insert, a changed
// place on update, a dispatched unit's home place. Created by the start of
// the interface with CREATE TRIGGER IF NOT EXISTS, so an existing trigger
// of the same name stays as it is. The names are upper case: trigger names
// keep their letter case on every server setting, so another spelling
// would make a second trigger.
#pragma once

#include <array>
#include <string_view>

namespace vek {

struct FreigabeTrigger {
  std::string_view name;
  std::string_view statement;  // one statement, BEGIN ... END, no delimiter
};

// In the order they are created: insert, update, unit.
const std::array<FreigabeTrigger, 3>& FreigabeTriggers();

}  // namespace vek
