// Where an operation export writes its document: piece by piece, in order,
// so that no one needs to hold the whole document.
//
//   std::string doc;
//   StringSink sink(doc);
//   IEFExport(*con, "12", sink);          // the document in doc
//
// A sink that cannot take the bytes raises ExportWriteError; the export
// then ends, and no part of the document is an answer.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vek {

class ExportWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ExportSink {
 public:
  virtual ~ExportSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// The document in a text of the caller's.
class StringSink final : public ExportSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void Write(std::string_view bytes) override { out_.append(bytes); }

 private:
  std::string& out_;
};

}  // namespace vek
