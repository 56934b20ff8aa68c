/*
 * Appends levelled lines to a log file, rotates that file at open or when the day changes, and
 * keeps one service log that any thread can write to. A line passes the level limit, loses the
 * secret, may trigger a rotation and an open, may be held back as a repeat, and is then formatted,
 * converted and written. The Impl methods take no lock themselves and rely on the calling TLogFile
 * method holding the Impl mutex. Locks nest in one order: the service log's mutex, then the Impl
 * mutex, then the secret's.
 */
#include "core/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <shared_mutex>
#include <stdexcept>

#include "core/logrepeats.h"
#include "core/logtext.h"
#include "platform/textremove.h"
#include "platform/text.h"

namespace vek {

namespace fs = std::filesystem;

namespace {

struct Secret {
  std::mutex mutex;
  std::string text;
};

Secret& LogSecret() {
  // A function-local static is built on first use and that is thread-safe, so logging works even
  // during the start of other static objects.
  static Secret secret;
  return secret;
}

std::string WithoutSecret(std::string_view text) {
  Secret& s = LogSecret();
  std::lock_guard lock(s.mutex);
  // The result is a copy made while the lock is held, so a later change of the secret cannot touch
  // it. An empty secret must skip the removal.
  return s.text.empty() ? std::string(text) : text::RemoveNoCase(text, s.text);
}

// Indexed by level, 0 to 9; LevelName checks the range before it reads here.
constexpr const char* kLevelNames[] = {"EMERGENCY", "ALERT", "CRITICAL", "FEHLER", "Warnung",
                                       "Hinweis",   "Info",  "Debug",    "Debug 1", "Debug 2"};

// Indexed by the byte value itself, so the order of all 32 entries matters.
constexpr const char* kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Lines end as in the Windows file the configuration tool shows.
constexpr std::string_view kLineEnd = "\r\n";

std::string TwoDigits(int v) {
  char buf[8];
  // The remainder shortens a full year to two digits: 2025 gives "25".
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}

std::string DayStamp(const std::tm& t) {
  char buf[32];
  // tm_year counts from 1900 and tm_mon from 0, so year 125, month 2, day 5 becomes "2025_03_05".
  std::snprintf(buf, sizeof buf, "%04d_%02d_%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

bool SameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

enum class MoveResult { Moved, TargetExists, Failed };

// Moves a file without ever replacing an existing target.
MoveResult MoveNoReplace(const fs::path& from, const fs::path& to) {
  // link fails when the target exists, in one step, whereas rename would silently replace it.
  if (link(from.c_str(), to.c_str()) == 0) {
    if (unlink(from.c_str()) == 0) return MoveResult::Moved;
    // The old name could not be removed, so the new one is taken back and the log keeps a single
    // name.
    unlink(to.c_str());
    return MoveResult::Failed;
  }
  if (errno == EEXIST) return MoveResult::TargetExists;
  // The source or the target's folder is missing, and a copy could not succeed either.
  if (errno == ENOENT) return MoveResult::Failed;
  // Another file system or one without hard links: copy, then remove.
  std::error_code ec;
  if (fs::exists(to, ec)) return MoveResult::TargetExists;
  if (!fs::copy_file(from, to, fs::copy_options::none, ec) || ec) return MoveResult::Failed;
  if (!fs::remove(from, ec) || ec) {
    // Without this a failed removal would leave the log under both names.
    fs::remove(to, ec);
    return MoveResult::Failed;
  }
  return MoveResult::Moved;
}

bool MakeFolder(const fs::path& folder) {
  // A file name without a folder has an empty parent path and means the current directory, so
  // nothing is created.
  if (folder.empty()) return true;
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The check decides, not the result of create_directories, which is false for a folder that
  // already exists.
  return fs::is_directory(folder, ec);
}

// Writers hold it shared for the whole write and SetServiceLog holds it alone, so replacing the
// pointer waits until they are done.
std::shared_mutex g_serviceLogMutex;
TLogFile* g_serviceLog = nullptr;  // guarded by g_serviceLogMutex

}  // namespace

struct TLogFile::Impl {
  mutable std::mutex mutex;
  bool rotateDaily = false;
  // CloseFile leaves this value alone, so Add can notice a new day even after the log was closed.
  std::optional<clock::TimePoint> openTime;  // last open or last line written
  bool rotateAtStart = true;
  int logLevel = 5;
  fs::path folderOld;
  fs::path dateiname;
  bool started = false;
  int fd = -1;
  LogRepeats repeats;
  bool collapseRepeats = false;

  // FormatLine turns line breaks inside the text into names such as <LF>, so the line end appended
  // here is the only one in the entry.
  void WriteLine(clock::TimePoint now, int level, std::string_view text) {
    try {
      std::string bytes = text::Utf8ToCp1252(TLogFile::FormatLine(clock::LocalTime(now), level, text));
      bytes += kLineEnd;
      Write(bytes);
      openTime = now;
    } catch (...) {
      // Writing never raises; the entry is lost.
    }
  }

  // The summaries of repeated lines still pending go out before the file closes.
  void FlushRepeats() {
    if (!started) return;
    std::vector<LogRepeats::Summary> due;
    repeats.Flush(due);
    const clock::TimePoint now = clock::Now();
    for (const auto& d : due) WriteLine(now, d.level, d.text);
  }

  // The log file's name with its extension replaced by suffix, in the folder
  // for rotated files when one is set.
  fs::path RotatedName(const std::string& suffix) const {
    // The stem drops the last extension: "a.log" with "_2025_03_05.lastlog" gives
    // "a_2025_03_05.lastlog".
    const fs::path name = dateiname.stem().string() + suffix;
    if (!folderOld.empty()) return folderOld / name;
    return dateiname.parent_path() / name;
  }

  void CloseFile() {
    if (started && fd >= 0) close(fd);
    fd = -1;
    started = false;
  }

  // The existing log goes to name_yyyy_mm_dd.lastlog or the first free
  // name_yyyy_mm_dd_#NNN.lastlog. Failures leave the log where it is.
  void RotateAtOpen(clock::TimePoint now) {
    std::error_code ec;
    if (!fs::exists(dateiname, ec)) return;
    const std::string day = "_" + DayStamp(clock::LocalTime(now));
    // Counter 0 tries the plain day name, 1 tries "_#001"; from 1000 on the number simply gets
    // wider.
    for (int counter = 0; counter < 100000; ++counter) {
      std::string suffix = day;
      if (counter > 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "_#%03d", counter);
        suffix += buf;
      }
      const fs::path target = RotatedName(suffix + ".lastlog");
      if (fs::exists(target, ec)) continue;
      if (!MakeFolder(target.parent_path())) return;
      const MoveResult r = MoveNoReplace(dateiname, target);
      // Only a target that appeared since the check above leads to the next number; success and
      // failure both end the search.
      if (r != MoveResult::TargetExists) return;
    }
  }

  // The day's file becomes name_<yesterday>.log. Failures leave it in place.
  void RotateDaily(clock::TimePoint now) {
    // The date is the day before now, whatever day the last line has: a rotation on 5 March gives
    // "_2025_03_04".
    const fs::path target =
        RotatedName("_" + DayStamp(clock::LocalTime(now - std::chrono::hours(24))) + ".log");
    if (!MakeFolder(target.parent_path())) return;
    // The descriptor would follow the renamed file, so it is closed first and Add opens a new
    // file. Closing after the folder check keeps the log open when the folder cannot be made.
    CloseFile();
    // The result is not needed: a log left in place is handled by the next Open, which rotates it
    // if rotateAtStart is set and otherwise appends to it.
    MoveNoReplace(dateiname, target);
  }

  bool Open() {
    if (started) return true;
    if (dateiname.empty()) throw std::runtime_error("Keine Log-Datei vorhanden.");
    if (!MakeFolder(dateiname.parent_path()))
      throw std::runtime_error("Verzeichnis für die Log-Datei kann nicht erstellt werden.");
    if (!folderOld.empty() && !MakeFolder(folderOld))
      throw std::runtime_error("Verzeichnis für rotierte Log-Dateien kann nicht erstellt werden.");
    const clock::TimePoint now = clock::Now();
    // Must come before open, which would create the file and bind the descriptor to the one about
    // to be moved.
    if (rotateAtStart) RotateAtOpen(now);
    fd = open(dateiname.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
      throw std::runtime_error("Log-Datei kann nicht geöffnet werden: " + dateiname.string());
    // Set only after a successful open, so after any exception above the log counts as closed and
    // the next Add tries again.
    started = true;
    openTime = now;
    return true;
  }

  // A line is written whole or not at all: a write that stops short (a full
  // disk) is cut off again, and when that fails too the next line begins
  // with a line end of its own, so no line is glued onto a broken one.
  bool lineBroken = false;

  void Write(const std::string& line) {
    const std::string bytes = lineBroken ? std::string(kLineEnd) + line : line;
    // Remembers the end of the file, so a line that stops after 30 of 80 bytes can be cut back to
    // this position.
    const off_t start = lseek(fd, 0, SEEK_END);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // the line is lost; logging goes on
        if (done > 0) lineBroken = start < 0 || ftruncate(fd, start) != 0;
        return;
      }
      done += static_cast<std::size_t>(n);
    }
    lineBroken = false;
  }
};

TLogFile::TLogFile() : impl_(new Impl) {}

TLogFile::TLogFile(std::filesystem::path dateiname, int logLevel, LogRotation rotation)
    : impl_(new Impl) {
  impl_->dateiname = std::move(dateiname);
  impl_->logLevel = logLevel;
  // The values are bits: Daily is 1, Startup is 2, and Both is 3, which sets the two flags.
  const int bits = static_cast<int>(rotation);
  impl_->rotateDaily = (bits & static_cast<int>(LogRotation::Daily)) != 0;
  impl_->rotateAtStart = (bits & static_cast<int>(LogRotation::Startup)) != 0;
  try {
    Open();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so impl_ has to be freed
    // here.
    delete impl_;
    throw;
  }
}

TLogFile::~TLogFile() {
  Close();
  delete impl_;
}

bool TLogFile::Open(const std::filesystem::path& dateiname, int logLevel) {
  std::lock_guard lock(impl_->mutex);
  // Opening the same file again is allowed: it only sets the level, as Impl::Open returns at once
  // when started.
  if (impl_->started && dateiname != impl_->dateiname)
    throw std::runtime_error("Eigenschaft kann nur bei geschlossener Log-Datei geändert werden");
  impl_->dateiname = dateiname;
  impl_->logLevel = logLevel;
  return impl_->Open();
}

bool TLogFile::Open() {
  std::lock_guard lock(impl_->mutex);
  return impl_->Open();
}

bool TLogFile::Close() {
  std::lock_guard lock(impl_->mutex);
  // Must precede CloseFile, because FlushRepeats writes nothing once started is false.
  impl_->FlushRepeats();
  impl_->CloseFile();
  return true;
}

void TLogFile::Add(int level, std::string_view given) {
  std::lock_guard lock(impl_->mutex);
  // Smaller numbers are more urgent: with a limit of 5, level 7 is dropped before a file is
  // rotated or opened.
  if (level > impl_->logLevel) return;
  // Masking comes before the repeat check, so the texts kept for summaries lack the secret too.
  // The view below points into this string.
  const std::string masked = WithoutSecret(given);
  const std::string_view text = masked;
  clock::TimePoint now = clock::Now();
  // Without an openTime the log was never opened by this object, so a file found there is treated
  // as an earlier day's.
  if (impl_->rotateDaily &&
      (!impl_->openTime || !SameDay(clock::LocalTime(*impl_->openTime), clock::LocalTime(now))))
    impl_->RotateDaily(now);
  if (!impl_->started) impl_->Open();
  if (!impl_->collapseRepeats) return impl_->WriteLine(now, level, text);
  std::vector<LogRepeats::Summary> due;
  const bool pass = impl_->repeats.Pass(level, text, now, due);
  // Summaries belong to earlier lines and so are written before the new one.
  for (const auto& d : due) impl_->WriteLine(now, d.level, d.text);
  if (pass) impl_->WriteLine(now, level, text);
}

void TLogFile::SetCollapseRepeats(bool on) {
  std::lock_guard lock(impl_->mutex);
  // Once collapsing is off Add no longer calls Pass, so the pending counts would otherwise wait
  // until Close.
  if (!on) impl_->FlushRepeats();
  impl_->collapseRepeats = on;
}

bool TLogFile::RotateLogFileDaily() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->rotateDaily;
}

void TLogFile::SetRotateLogFileDaily(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->rotateDaily = on;
}

bool TLogFile::RotateLogFileAtStart() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->rotateAtStart;
}

void TLogFile::SetRotateLogFileAtStart(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->rotateAtStart = on;
}

int TLogFile::LogLevel() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->logLevel;
}

void TLogFile::SetLogLevel(int level) {
  std::lock_guard lock(impl_->mutex);
  impl_->logLevel = level;
}

std::filesystem::path TLogFile::FolderOldLogFiles() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->folderOld;
}

void TLogFile::SetFolderOldLogFiles(const std::filesystem::path& folder) {
  std::lock_guard lock(impl_->mutex);
  impl_->folderOld = folder;
}

std::filesystem::path TLogFile::Dateiname() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->dateiname;
}

void TLogFile::SetDateiname(const std::filesystem::path& file) {
  std::lock_guard lock(impl_->mutex);
  // Daily rotation moves the file by its name, so the name must keep matching the open descriptor.
  if (impl_->started)
    throw std::runtime_error("Eigenschaft kann nur bei geschlossener Log-Datei geändert werden");
  impl_->dateiname = file;
}

bool TLogFile::Started() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->started;
}

const char* TLogFile::LevelName(int level) {
  if (level < 0 || level > 9) return "?";
  return kLevelNames[level];
}

std::string TLogFile::FormatLine(const std::tm& local, int level, std::string_view text) {
  std::string line;
  line.reserve(32 + text.size());
  line += TwoDigits(local.tm_mday) + "." + TwoDigits(local.tm_mon + 1) + "." +
          TwoDigits(local.tm_year + 1900) + " | ";
  line += TwoDigits(local.tm_hour) + ":" + TwoDigits(local.tm_min) + ":" + TwoDigits(local.tm_sec) +
          " | ";
  std::string name = LevelName(level);
  if (name.size() < 9) name.append(9 - name.size(), ' ');
  line += name;
  line += " | ";
  // A byte below 0x20 is always a character of its own in UTF-8.
  for (char c : text) {
    // char may be signed; without the cast a byte such as 0xC3 would be negative and pass for a
    // control character.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      line += '<';
      line += kControlNames[b];
      line += '>';
    } else {
      line += c;
    }
  }
  return line;
}

void SetServiceLog(TLogFile* log) {
  std::unique_lock lock(g_serviceLogMutex);
  g_serviceLog = log;
}

// The lock covers only the reading of the pointer; the caller must make sure the log lives while
// it is used.
TLogFile* ServiceLog() {
  std::shared_lock lock(g_serviceLogMutex);
  return g_serviceLog;
}

void SetLogSecret(std::string secret) {
  Secret& s = LogSecret();
  std::lock_guard lock(s.mutex);
  s.text = std::move(secret);
}

std::string LogExcerpt(std::string_view text) {
  // Cutting comes first; afterwards each control byte becomes one blank, so the length stays the
  // same.
  std::string out = text::Utf8Left(text, kLogExcerptLength);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

void addlogsync(std::string_view text) {
  // Level 7 is "Debug", which a log with a lower limit drops, while the stderr path prints it
  // regardless.
  const int level = (!text.empty() && text[0] == ' ') ? 7 : 0;
  try {
    std::shared_lock lock(g_serviceLogMutex);
    if (g_serviceLog) {
      try {
        g_serviceLog->Add(level, text);
        return;
      } catch (...) {
        // The log cannot be opened: the line still goes to stderr below.
      }
    }
    const std::string line = TLogFile::FormatLine(clock::LocalTime(clock::Now()), level, text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  } catch (...) {
    // Logging never raises to its caller.
  }
}

}  // namespace vek
