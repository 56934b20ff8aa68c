#include "support/logcapture.h"

#include "platform/text.h"

namespace vektest {

LogCapture::LogCapture() : log_(dir_.path() / "vekweb.log", 9, vek::LogRotation::None) {
  vek::SetServiceLog(&log_);
}

LogCapture::~LogCapture() { vek::SetServiceLog(nullptr); }

std::string LogCapture::Text() const {
  return vek::text::Cp1252ToUtf8(ReadFile(dir_.path() / "vekweb.log"));
}

std::string LogCapture::SinceMark() const {
  std::string t = Text();
  return mark_ <= t.size() ? t.substr(mark_) : t;
}

void LogCapture::Mark() { mark_ = Text().size(); }

}  // namespace vektest
