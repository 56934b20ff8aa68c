// A program run as a child process for a test (a stand-in peer, a command
// line tool): started with an argument list and no shell, stdin fed through a
// pipe, stdout collected line by line by a reader thread. The process is
// killed and reaped when the object goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vektest {

class PeerProcess {
 public:
  // Starts program with args (argv[0] is the program itself).
  PeerProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // Writes one line (a line feed is added) to the child's stdin.
  void WriteLine(const std::string& line);
  void CloseStdin();

  // The first stdout line from index `from` on that satisfies pred, waiting
  // up to timeout; its index is stored in *index when given.
  std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& pred,
                                         std::chrono::milliseconds timeout,
                                         std::size_t from = 0, std::size_t* index = nullptr);
  // Lines seen so far.
  std::vector<std::string> Lines() const;
  std::size_t LineCount() const;

  // Waits for the process to end; its exit status, or nothing on timeout.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  int pid() const { return pid_; }

 private:
  void ReadLoop();

  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::thread reader_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
  bool eof_ = false;
  std::optional<int> status_;
};

// Runs a program to its end with the given stdin bytes; gives the exit
// status and the stdout bytes.
struct RunResult {
  int status = -1;
  std::string out;
};
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::string& input = {});

}  // namespace vektest
