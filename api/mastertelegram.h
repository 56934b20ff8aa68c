// The mark of telegrams that come from the interface: every telegram a
// writer hands back gets "_MASTER" appended, so that one ending in the field
// "API" ends in "API_MASTER", which the telegram translator leaves out (the
// interface has sent the events itself). The task telegrams of a new
// operation or a dispatch ("EINSATZ|AUFGABEN|n", "ALARM|AUFGABEN|START|n",
// "ALARM|AUFGABEN|AAO|n", "ALARM|AUSLOESEN") carry it in their last field
// as well: the central server tells by it that the interface sent them.
#pragma once

#include <string>
#include <string_view>

namespace vek {

std::string MasterTelegram(std::string_view telegram);

}  // namespace vek
