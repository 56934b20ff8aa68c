/*
 * Takes the text apart from the front, cutting off name, value and closing quote five times, and
 * gives up at the first deviation.
 */
#include "operations/stichwort.h"

namespace vek {

std::optional<std::array<std::string, 5>> CheckStichwort(std::string_view text) {
  std::array<std::string, 5> values;
  std::string_view rest = text;
  for (std::size_t i = 0; i < kStichwortColumns.size(); ++i) {
    // "EINSATZART='" for the first, ",STICHWORT='" and so on for the others.
    const std::string lead = std::string(i ? "," : "") + std::string(kStichwortColumns[i]) + "='";
    if (rest.substr(0, lead.size()) != lead) return std::nullopt;
    rest.remove_prefix(lead.size());
    // The first quote ends the value, so an empty value passes, while a quote inside one makes the
    // next name or the final check fail.
    const std::size_t close = rest.find('\'');
    if (close == std::string_view::npos) return std::nullopt;
    values[i] = std::string(rest.substr(0, close));
    rest.remove_prefix(close + 1);
  }
  if (!rest.empty()) return std::nullopt;
  return values;
}

}  // namespace vek
