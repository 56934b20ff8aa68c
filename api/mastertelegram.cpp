/*
 * Appends the mark unconditionally: an already marked telegram gets it twice.
 */
#include "api/mastertelegram.h"

namespace vek {

std::string MasterTelegram(std::string_view telegram) { return std::string(telegram) + "_MASTER"; }

}  // namespace vek
