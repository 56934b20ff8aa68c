// multipart/form-data bodies, read from the raw body bytes (never line by
// line, so file contents with CR LF, NUL or boundary-like bytes stay as
// sent). A part ends only at a delimiter: CR LF "--" boundary followed by
// "--" (the closing delimiter), by blanks and CR LF, or by the end of the
// body. Parts are handed out one at a time, so a caller that stops early
// leaves the rest unread.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek::multipart {

// A part's header block (up to its empty line) may hold this many bytes.
inline constexpr std::size_t kMaxHeaderBlock = 16 * 1024;
// A body may hold this many parts.
inline constexpr std::size_t kMaxParts = 1000;
// A boundary has 1 to 70 characters (blanks allowed, not at its end).
inline constexpr std::size_t kMaxBoundary = 70;

// A body that breaks a limit or a boundary that cannot be one; the message
// is German, for the log.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Part {
  // Header fields in order, names and values as sent (blanks around the
  // value dropped, folded lines joined).
  std::vector<std::pair<std::string, std::string>> headers;
  // The part's bytes: a view into the body given to the Reader.
  std::string_view body;
  // From a Content-Disposition "form-data": the parameters name and
  // filename (bytes as sent).
  bool formData = false;
  std::string name;
  std::optional<std::string> fileName;

  // The first header of that name (case ignored), empty when absent.
  std::string header(std::string_view headerName) const;
};

// Checks the boundary: raises Error for an empty one, one over 70
// characters, one with control characters or one ending in a blank.
void CheckBoundary(std::string_view boundary);

class Reader {
 public:
  // body must outlive the reader and its parts. Raises Error for a boundary
  // CheckBoundary refuses.
  Reader(std::string_view body, std::string_view boundary);

  // The next part; nothing once the closing delimiter was read, at the end
  // of the body, or when the body holds no opening delimiter. Raises Error
  // for a header block over kMaxHeaderBlock and for part kMaxParts + 1.
  std::optional<Part> Next();

  // Whether the closing delimiter was read.
  bool Closed() const { return closed_; }
  std::size_t PartsRead() const { return parts_; }

 private:
  // Position of the next delimiter at or after from (at its CR LF, or at 0
  // for one opening the body), npos when there is none.
  std::size_t FindDelimiter(std::size_t from) const;

  std::string_view body_;
  std::string delimiter_;  // CR LF "--" boundary
  std::size_t pos_ = 0;    // behind the last delimiter's line, npos when done
  bool started_ = false;
  bool closed_ = false;
  std::size_t parts_ = 0;
};

}  // namespace vek::multipart
