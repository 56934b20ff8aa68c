/*
 * Makes a uniquely named folder in the system's temporary directory, lets a test write and read
 * files below it, and deletes the whole tree with the object.
 */
#include "support/tempdir.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vektest {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vektest-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so it needs a writable buffer, and path_ is taken from
  // that buffer only after success.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(std::string_view relative, std::string_view bytes) const {
  auto file = path_ / std::filesystem::path(std::string(relative));
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string TempDir::Read(std::string_view relative) const {
  return ReadFile(path_ / std::filesystem::path(std::string(relative)));
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace vektest
