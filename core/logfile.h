// The levelled log file with rotation (vekweb.log and Logs/).
//
// Lines: "DD.MM.YY | HH:MM:SS | " + level name padded to 9 + " | " + text with
// U+0000..U+001F written as <NUL> ... <US>. The file is Windows-1252, each
// line ends with CR LF and goes to the file at once. Rotated files: at open
// name_yyyy_mm_dd.lastlog (then name_yyyy_mm_dd_#001.lastlog, ...), at the
// first line of a new day name_<yesterday>.log, in FolderOldLogFiles when set.
// All times come from vek::clock::Now().
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vek {

enum class LogRotation { None = 0, Daily = 1, Startup = 2, Both = 3 };

class TLogFile {
 public:
  TLogFile();  // closed; daily rotation off, rotation at open on, level 5
  TLogFile(std::filesystem::path dateiname, int logLevel, LogRotation rotation);  // opens
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Sets file name and level, then opens; raises (as SetDateiname) when the log
  // is open on another file.
  bool Open(const std::filesystem::path& dateiname, int logLevel);
  bool Open();   // raises std::runtime_error with the German texts
  bool Close();  // always true

  // Writes one line when level <= LogLevel. Never raises for a write error;
  // raises when the file has to be opened and cannot be.
  void Add(int level, std::string_view text);

  // A line repeated within a second written once, then one line with the
  // count (LogRepeats); off unless switched on (the service's log has it on).
  void SetCollapseRepeats(bool on);

  bool RotateLogFileDaily() const;
  void SetRotateLogFileDaily(bool on);
  bool RotateLogFileAtStart() const;
  void SetRotateLogFileAtStart(bool on);
  int LogLevel() const;
  void SetLogLevel(int level);
  std::filesystem::path FolderOldLogFiles() const;
  void SetFolderOldLogFiles(const std::filesystem::path& folder);
  std::filesystem::path Dateiname() const;
  // Raises "Eigenschaft kann nur bei geschlossener Log-Datei geändert werden"
  // while the file is open.
  void SetDateiname(const std::filesystem::path& file);
  bool Started() const;

  // The line (UTF-8, without line break) for the given time; the file gets it
  // in Windows-1252.
  static std::string FormatLine(const std::tm& local, int level, std::string_view text);
  static const char* LevelName(int level);

 private:
  // implementation state: see logfile.cpp
  struct Impl;
  Impl* impl_;
};

// The service's one log (set by the service start; tests may set their own).
void SetServiceLog(TLogFile* log);
TLogFile* ServiceLog();

// The one way to log from any thread: level 7 when the text begins with a
// blank, otherwise level 0. Writes to the service log under its lock before
// it returns; without a service log (or when it cannot be opened) the line
// goes to stderr. Never raises. SetServiceLog(nullptr) waits for running
// writes, so the service may free its log after it.
void addlogsync(std::string_view text);

}  // namespace vek
