// The command line of a stand-in program: options read one by one, an
// option's value taken from the argument after it.
//
//   for (StandinArgs args(argc, argv); args.Next();) {
//     if (args.option() == "--port") port = std::stoi(args.Value());
//     ...
//   }
#pragma once

#include <stdexcept>
#include <string>

class StandinArgs {
 public:
  StandinArgs(int argc, char** argv) : argc_(argc), argv_(argv) {}

  // Steps to the next argument; false after the last.
  bool Next() {
    if (++index_ >= argc_) return false;
    option_ = argv_[index_];
    return true;
  }
  const std::string& option() const { return option_; }
  // The argument after the option, which it takes; raises
  // std::invalid_argument "<option> needs a value" when there is none.
  std::string Value() {
    if (index_ + 1 >= argc_) throw std::invalid_argument(option_ + " needs a value");
    return argv_[++index_];
  }

 private:
  int argc_;
  char** argv_;
  int index_ = 0;
  std::string option_;
};
