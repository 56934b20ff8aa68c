// Birth dates typed at a collection point or for a casualty, with the
// shortcuts of the forms: "h" today, "+"/"++"/"+++" and "-"/"--"/"---" one
// to three days after or before, "mo" … "so" the next such weekday (one to
// seven days ahead), and digits without dots ("010190", "01011990")
// completed to "dd.mm.yyyy". Today is the local date of the program's clock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vek {

// The date as "dd.mm.yyyy"; a text that is no shortcut and no number (a
// date typed with dots, a word) comes back as typed; digits that make no
// valid date come back dotted ("320190" gives "32.01.1990", "123" "12.3.").
std::string ParseDateShortcut(std::string_view text);

// The birth date to store for a typed one: empty stays empty; otherwise the
// shortcut reader's result when it is a real calendar date without a time
// ("1.1.1990" stays as typed); nothing for any other text ("-3" would give
// "-3..", "320190" "32.01.1990"), which the forms refuse with
// kInvalidBirthDate and store nothing.
std::optional<std::string> StoredBirthDate(std::string_view typed);
inline constexpr std::string_view kInvalidBirthDate = "Ung\xC3\xBCltiges Geburtsdatum";

}  // namespace vek
