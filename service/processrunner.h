// An outside program run by the service (the TLS front program): started
// with an argument list, never through a shell, watched by a waiting thread
// that reports its end, and ended on request.
//
// The child gets /dev/null as stdin, the service's stdout and stderr, no
// other open descriptor of the service, default signal handling and a
// process group of its own (a Ctrl+C at the terminal reaches the service,
// which ends the child itself).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vek {

class ProcessRunner {
 public:
  // Called on the waiting thread when a started process has ended, with its
  // exit code (128 + signal number when a signal ended it).
  using ExitHandler = std::function<void(int exitCode)>;

  explicit ProcessRunner(ExitHandler onExit = {});
  ~ProcessRunner();  // ends a running process (Terminate)
  ProcessRunner(const ProcessRunner&) = delete;
  ProcessRunner& operator=(const ProcessRunner&) = delete;

  void SetExitHandler(ExitHandler onExit);

  // Starts argv[0] with the arguments argv[1...]. Raises std::runtime_error
  // when argv is empty, a process still runs or the program cannot be started.
  void Start(const std::vector<std::string>& argv);

  // Ends the running process: SIGTERM to its process group, SIGKILL after
  // grace; returns once it is reaped and its exit has been reported.
  // Nothing when no process runs.
  void Terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

  bool Running() const;
  // Process id of the running process, -1 when none runs.
  int pid() const;

 private:
  void Wait(int pid);
  void JoinWaiter();

  mutable std::mutex mu_;
  std::condition_variable exited_;
  ExitHandler onExit_;
  int pid_ = -1;          // running child; -1 once it has ended (not yet reaped in between)
  bool running_ = false;  // a child exists and has not been seen to end
  std::thread waiter_;
};

// The command line as text, for the log: the arguments joined by one blank.
std::string JoinCommandLine(const std::vector<std::string>& argv);

}  // namespace vek
