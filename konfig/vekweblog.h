// The web service's own word on its database, read from the end of its log
// (vekweb.log in the service's folder, Windows-1252): the overview shows it
// while the service runs, so that a service started without its database
// does not read as plainly "Gestartet.".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vek::konfig {

// A line of the log that says the database is out of reach, as UTF-8.
struct DatabaseFailure {
  std::string line;    // the whole line
  std::string when;    // its date and time ("17.12.26 10:59:38")
  std::string reason;  // from the failure's own words to the end of the line
};

// The last such line since the service's last start ("... wird gestartet,
// bitte warten..."), unless the service has written after it that it met
// its database again ("Datenbank wieder erreichbar."); none when there is
// none, or no log. Only the last
// 64 KiB of the file are read (without a start line there, all of them
// count).
std::optional<DatabaseFailure> LastDatabaseFailure(const std::filesystem::path& log);

// The failure a line of the log reports; none for any other line.
std::optional<DatabaseFailure> DatabaseFailureOf(std::string_view line);

}  // namespace vek::konfig
