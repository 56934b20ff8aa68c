// The keyword set a collection point sends with a transport request: five
// assignments in this order, each value in single quotes and free of them,
// nothing after the fifth:
//   EINSATZART='..',STICHWORT='..',STICHWORT_KLARTEXT='..',PRIORITAET='..',SONDERSIGNAL='..'
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

// The columns of EINSAETZE the five values go to, in order.
inline constexpr std::array<std::string_view, 5> kStichwortColumns = {
    "EINSATZART", "STICHWORT", "STICHWORT_KLARTEXT", "PRIORITAET", "SONDERSIGNAL"};

// The five values, or nothing when the text is not such a set.
std::optional<std::array<std::string, 5>> CheckStichwort(std::string_view text);

}  // namespace vek
