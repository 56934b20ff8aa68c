// Fuzz entry of the multipart reader (libFuzzer; built and run by
// scripts/fuzz-multipart, not by the test suite). The first byte picks the
// mode:
//   even: the rest is a body read with the boundary "b0undary"; every part
//         must lie inside the body and the reader must stop within its limits;
//   odd:  the rest is split at 0xFF bytes into contents, a body is built
//         from them as a browser would, and the reader must give back
//         exactly those contents in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/multipart.h"

namespace {

constexpr std::string_view kBoundary = "b0undary";

void Check(bool ok) {
  if (!ok) std::abort();
}

void ReadRaw(std::string_view body) {
  try {
    vek::multipart::Reader reader(body, kBoundary);
    std::size_t parts = 0;
    while (auto part = reader.Next()) {
      ++parts;
      Check(parts <= vek::multipart::kMaxParts);
      Check(part->body.empty() || (part->body.data() >= body.data() &&
                                   part->body.data() + part->body.size() <= body.data() + body.size()));
    }
  } catch (const vek::multipart::Error&) {
  }
}

void RoundTrip(std::string_view data) {
  const std::string delimiter = "\r\n--" + std::string(kBoundary);
  std::vector<std::string> contents;
  std::size_t from = 0;
  while (from <= data.size() && contents.size() < 16) {
    std::size_t end = data.find('\xFF', from);
    if (end == std::string_view::npos) end = data.size();
    std::string piece(data.substr(from, end - from));
    // A content that holds the delimiter cannot be sent in this body.
    if (("\r\n" + piece + "\r\n").find(delimiter) == std::string::npos) contents.push_back(piece);
    from = end + 1;
  }
  std::string body;
  for (std::size_t i = 0; i < contents.size(); ++i)
    body += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) +
            "\"; filename=\"x.bin\"\r\n\r\n" + contents[i] + "\r\n";
  body += "--" + std::string(kBoundary) + "--\r\n";
  vek::multipart::Reader reader(body, kBoundary);
  std::size_t i = 0;
  while (auto part = reader.Next()) {
    Check(i < contents.size());
    Check(part->body == contents[i]);
    Check(part->name == "f" + std::to_string(i));
    ++i;
  }
  Check(i == contents.size());
  Check(reader.Closed());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0)
    ReadRaw(rest);
  else
    RoundTrip(rest);
  return 0;
}
