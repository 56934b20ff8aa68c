// A file read through a read-only memory mapping, its pages mapped at once:
// for large files read whole once (uploads), cheaper than copying them into
// a fresh buffer. The view stays valid while the object lives.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace vek {

class MappedFile {
 public:
  // Raises std::runtime_error when the file cannot be opened or mapped, or
  // is larger than maxBytes.
  MappedFile(const std::filesystem::path& file, std::size_t maxBytes);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vek
