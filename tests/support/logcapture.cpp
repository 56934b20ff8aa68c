/*
 * Installs a log in a temporary folder as the service log and reads its file afresh for each
 * query.
 */
#include "support/logcapture.h"

#include "platform/text.h"

namespace vektest {

LogCapture::LogCapture(int level) : log_(dir_.path() / "vekweb.log", level, vek::LogRotation::None) {
  vek::SetServiceLog(&log_);
}

LogCapture::~LogCapture() { vek::SetServiceLog(nullptr); }

std::string LogCapture::Text() const { return vek::text::Cp1252ToUtf8(Bytes()); }

std::string LogCapture::Bytes() const { return ReadFile(dir_.path() / "vekweb.log"); }

// The mark counts bytes of the UTF-8 text, not of the file.
std::string LogCapture::SinceMark() const {
  std::string t = Text();
  return mark_ <= t.size() ? t.substr(mark_) : t;
}

void LogCapture::Mark() { mark_ = Text().size(); }

}  // namespace vektest
