// A web session: the server's session object bound to the cookie
// "VEKweb Session" and the client's IP address. Its content is a list of
// name=value lines (benutzer, funktion, userlevel, ort, ortsfeld,
// lastmessage, uhs_ansicht, lageID, stufe, rufname, filter); names are matched
// ignoring case. Every read and write takes the session's own lock.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace vek {

class WebSession {
 public:
  WebSession(std::string id, std::string ip) : id_(std::move(id)), ip_(std::move(ip)) {}

  const std::string& id() const { return id_; }
  const std::string& ip() const { return ip_; }

  // Value of a name (empty when absent).
  std::string Value(std::string_view name) const;
  // Sets a value; a new name is appended.
  void SetValue(std::string_view name, std::string_view value);
  // All lines "name=value", in order.
  std::vector<std::pair<std::string, std::string>> Values() const;
  // Replaces the whole content.
  void Clear();

  clock::TimePoint lastAccess() const;
  void Touch(clock::TimePoint now);

 private:
  const std::string id_;
  const std::string ip_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> values_;
  clock::TimePoint lastAccess_{};
};

}  // namespace vek
