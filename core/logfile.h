// The levelled log file with rotation (vekweb.log and Logs/).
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

  bool Open(const std::filesystem::path& dateiname, int logLevel);
  bool Open();   // raises std::runtime_error with the German texts
  bool Close();  // always true

  // Writes one line when level <= LogLevel. Never raises for a write error;
  // raises when the file has to be opened and cannot be.
  void Add(int level, std::string_view text);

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

  // The line as written (without line break) for the given time.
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
// blank, otherwise level 0. Writes before it returns; never raises.
void addlogsync(std::string_view text);

}  // namespace vek
