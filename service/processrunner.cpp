/*
 * Runs one child process at a time and follows it from a thread of its own. Start spawns the child
 * and hands its id to Wait, which blocks until the end, calls the exit handler and then wakes
 * whoever waits on exited_. The mutex mu_ guards pid_, running_ and onExit_; the first two tell
 * apart idle, running (pid_ set) and ended but still reporting (running_ true, pid_ -1).
 */
#include "service/processrunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/childspawn.h"

extern char** environ;

namespace vek {

namespace {

// A child ended by SIGKILL (9) gives 137.
int ExitCodeOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  return 128 + info.si_status;
}

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) {
    if (!line.empty()) line += ' ';
    line += a;
  }
  return line;
}

ProcessRunner::ProcessRunner(ExitHandler onExit) : onExit_(std::move(onExit)) {}

ProcessRunner::~ProcessRunner() {
  Terminate();
  JoinWaiter();
}

void ProcessRunner::SetExitHandler(ExitHandler onExit) {
  {
    std::lock_guard lock(mu_);
    onExit_.swap(onExit);
  }
  // The handler replaced goes here, outside the lock.
}

void ProcessRunner::Start(const std::vector<std::string>& argv) {
  if (argv.empty()) throw std::runtime_error("Kein Programm angegeben.");
  {
    std::unique_lock lock(mu_);
    // A process that has ended may still be reporting its end.
    exited_.wait(lock, [this] { return !(running_ && pid_ < 0); });
    if (running_) throw std::runtime_error(argv[0] + " läuft bereits.");
  }
  JoinWaiter();  // the previous process's waiter has reported its end

  // posix_spawn takes mutable argument pointers ending in a null; they point into this copy, which
  // must live until the call returns.
  std::vector<std::string> store(argv);
  std::vector<char*> args;
  for (auto& a : store) args.push_back(a.data());
  args.push_back(nullptr);

  ChildSpawn setup;
  pid_t pid = -1;
  const int rc =
      posix_spawn(&pid, store[0].c_str(), &setup.actions, &setup.attr, args.data(), environ);
  if (rc != 0)
    throw std::runtime_error(store[0] + " konnte nicht gestartet werden: " + std::strerror(rc));
  {
    std::lock_guard lock(mu_);
    pid_ = pid;
    running_ = true;
  }
  waiter_ = std::thread([this, pid] { Wait(pid); });
}

void ProcessRunner::Wait(int pid) {
  // Wait for the end without reaping, so that the process id cannot be
  // reused while Terminate may still signal it.
  siginfo_t info{};
  for (;;) {
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) break;
    if (errno != EINTR) {
      // A wait that fails for good counts as exit code 255, so the handler still runs and running_
      // is still cleared.
      info.si_code = CLD_EXITED;
      info.si_status = 255;
      break;
    }
  }
  ExitHandler handler;
  {
    std::lock_guard lock(mu_);
    // Cleared under the lock before the reaping below: Terminate signals under the same lock, so
    // it cannot hit a reused id.
    pid_ = -1;
    handler = onExit_;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (handler) {
    try {
      handler(ExitCodeOf(info));
    } catch (...) {
    }
  }
  {
    // Only now, after the handler has returned, may a waiting Start or Terminate go on.
    std::lock_guard lock(mu_);
    running_ = false;
  }
  exited_.notify_all();
}

void ProcessRunner::Terminate(std::chrono::milliseconds grace) {
  std::unique_lock lock(mu_);
  if (!running_) return;
  // The minus sign addresses the process group; with pid_ at -1 it would name process 1, hence the
  // test.
  if (pid_ > 0) kill(-pid_, SIGTERM);
  if (!exited_.wait_for(lock, grace, [this] { return !running_; })) {
    if (pid_ > 0) kill(-pid_, SIGKILL);
    exited_.wait(lock, [this] { return !running_; });
  }
  lock.unlock();
  JoinWaiter();
}

void ProcessRunner::JoinWaiter() {
  if (waiter_.joinable() && waiter_.get_id() != std::this_thread::get_id()) waiter_.join();
}

bool ProcessRunner::Running() const {
  std::lock_guard lock(mu_);
  return running_;
}

int ProcessRunner::pid() const {
  std::lock_guard lock(mu_);
  return pid_;
}

}  // namespace vek
