// The service log written into a temporary file for one test, so that the
// test can read what was logged through addlogsync (as UTF-8, or as the
// Windows-1252 bytes the file holds).
#pragma once

#include <string>

#include "core/logfile.h"
#include "support/tempdir.h"

namespace vektest {

class LogCapture {
 public:
  // Becomes the service log; level 9 writes every line.
  explicit LogCapture(int level = 9);
  ~LogCapture();  // the service log is unset again
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const;        // everything logged so far
  std::string Bytes() const;       // the same as the file holds it
  std::string SinceMark() const;   // logged since the last Mark()
  void Mark();

 private:
  TempDir dir_;
  vek::TLogFile log_;
  std::size_t mark_ = 0;
};

}  // namespace vektest
