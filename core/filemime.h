// MIME types of delivered documents and images, by file extension.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// The type for the name's extension (case ignored);
// "application/octet-stream" for an unknown one.
std::string MimeTypeOf(std::string_view fileName);

}  // namespace vek
