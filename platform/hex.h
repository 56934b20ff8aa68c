// Bytes as lower-case hexadecimal digits, two a byte (digests, random ids).
#pragma once

#include <cstddef>
#include <string>

namespace vek::hex {

std::string Lower(const unsigned char* bytes, std::size_t count);

}  // namespace vek::hex
