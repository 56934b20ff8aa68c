// Sets (or, with nullptr, removes) an environment variable for a scope and
// puts the old state back at its end. Children started in the scope see the
// new value; a time zone set through TZ needs tzset() on both ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vektest {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vektest
