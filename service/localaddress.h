// The computer's own address, published by the service start as VEKURL.
#pragma once

#include <optional>
#include <string>

namespace vek {

// The first IPv4 address the system lists for an interface that is up and
// not a loopback; nothing when there is none. Raises std::runtime_error when
// the interfaces cannot be listed.
std::optional<std::string> LocalIpAddress();

}  // namespace vek
