// The mark of telegrams that come from the interface: a telegram whose last
// field is exactly "API" ends in "API_MASTER", which the telegram
// translator leaves out (the interface has sent the events itself). Every
// other telegram (the task telegrams "ALARM|AUFGABEN|START|n",
// "ALARM|AUFGABEN|AAO|n", "ALARM|AUSLOESEN") goes out unchanged, so the
// central server still reads the command in its fields.
#pragma once

#include <string>
#include <string_view>

namespace vek {

std::string MasterTelegram(std::string_view telegram);

}  // namespace vek
