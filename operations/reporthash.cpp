/*
 * Computes a fingerprint of an operation's report data that comes out the same as long as the rows
 * and the fixed texts are the same. ReportHash reads the rows and the current settings,
 * ReportHashInput joins them into one text, and Sha256HexUpper digests that text. Changing a
 * separator or the row order changes the hash even where the data did not change.
 */
#include "operations/reporthash.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "core/db_helpers.h"
#include "core/webcontext.h"
#include "platform/ini.h"

namespace vek {

namespace {

constexpr std::string_view kSection = "Einsatzbericht";

}  // namespace

ReportHashTexts ReportHashSettings(const IniFile& ini) {
  ReportHashTexts texts;
  texts.opening = ini.ReadString(kSection, "HashAnfang", texts.opening);
  texts.numberSeparator = ini.ReadString(kSection, "HashTrenner", texts.numberSeparator);
  texts.fieldSeparator = ini.ReadString(kSection, "HashFeldtrenner", texts.fieldSeparator);
  texts.closing = ini.ReadString(kSection, "HashEnde", texts.closing);
  return texts;
}

std::string ReportHashInput(const ReportHashTexts& texts, long long number,
                            const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string input = texts.opening + std::to_string(number) + texts.numberSeparator;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With the default texts, operation 7 and the rows (A, x) and (B, y) give
    // "VEK#7#|A=>x,B=>y#EB#"; without rows the result is "VEK#7#|#EB#".
    if (i) input += ',';
    input += rows[i].first;
    input += texts.fieldSeparator;
    input += rows[i].second;
  }
  input += texts.closing;
  return input;
}

std::string Sha256HexUpper(std::string_view bytes) {
  // The buffer has room for the largest digest the library knows; SHA-256 fills 32 bytes of it and
  // sets length to 32, which gives 64 characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 nicht verfügbar");
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0xAF becomes "A", then "F".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string ReportHash(Connection& con, long long number) {
  // Joined here, not by the database: its string aggregation is cut at
  // group_concat_max_len without an error.
  auto q = OpenQuery(con, "SELECT FELDID, DATEN FROM EBERICHT_DATEN WHERE ENR = :param1 ORDER BY ID",
                     {DbValue(number)});
  std::vector<std::pair<std::string, std::string>> rows;
  for (; !q->Eof(); q->Next()) rows.emplace_back(q->Field(0).AsString(), q->Field(1).AsString());
  return Sha256HexUpper(ReportHashInput(ReportHashSettings(CurrentWebContext().Ini()), number, rows));
}

}  // namespace vek
