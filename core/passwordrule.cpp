/*
 * Compiles the rule with PCRE2 on each call and searches the password for it, sorting the outcome
 * into match, no match and raised error.
 */
#include "core/passwordrule.h"

#include <memory>
#include <stdexcept>
#include <string>

// Must stand before the include: it makes names such as pcre2_compile mean the 8-bit functions,
// which work on bytes and so on UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace vek {

namespace {

std::string PcreMessage(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result means there is no complete text for the code, so the bare number is reported
  // instead.
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "PCRE2-Fehler " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

}  // namespace

bool MatchesPasswordRule(std::string_view rule, std::string_view password) {
  if (rule.empty()) return true;
  int error = 0;
  PCRE2_SIZE offset = 0;
  std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(rule.data()), rule.size(), PCRE2_UTF, &error,
                    &offset, nullptr),
      &pcre2_code_free);
  if (!code)
    throw std::runtime_error("Passwortregel an Stelle " + std::to_string(offset) + ": " +
                             PcreMessage(error));
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
      pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
  if (!match) throw std::runtime_error("PCRE2: kein Speicher");
  // Passwords arrive as UTF-8; a text that is not valid UTF-8 simply fails.
  const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(password.data()),
                             password.size(), 0, 0, match.get(), nullptr);
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // These codes are negative and count downwards from ERR1 to ERR21, hence the bounds that look
  // reversed.
  if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) return false;
  throw std::runtime_error("Passwortregel: " + PcreMessage(rc));
}

}  // namespace vek
