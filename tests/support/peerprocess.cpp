/*
 * Starts children with posix_spawnp over two pipes, one for stdin and one for stdout. A
 * PeerProcess has a reader thread that cuts the output into lines under mu_ and wakes WaitForLine
 * through cv_, while its caller writes, waits and reaps. RunProgram swaps the roles: it reads the
 * output itself, feeds the input from a helper thread, and reaps after end of file.
 */
#include "support/peerprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vektest {

namespace {

struct Spawned {
  int pid;
  int in;   // write end of the child's stdin
  int out;  // read end of the child's stdout
};

Spawned Spawn(const std::filesystem::path& program, const std::vector<std::string>& args) {
  int inPipe[2], outPipe[2];
  // O_CLOEXEC keeps the pipe ends out of other children: a stray copy of a stdin write end would
  // hold back end of file there. The dup2 actions below make copies without the flag, so the child
  // keeps descriptors 0 and 1.
  if (pipe2(inPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]);
    close(inPipe[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, inPipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&fa, outPipe[1], STDOUT_FILENO);
  std::vector<std::string> argvStore;
  argvStore.push_back(program.string());
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argvStore, which must not change until the spawn is done.
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argvStore[0].c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent drops the child's ends; with outPipe[1] still open here, reading the output would
  // never reach end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  if (rc != 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(rc));
  }
  return {pid, inPipe[1], outPipe[0]};
}

// Death by a signal is told as shells do it: SIGKILL (9) gives 137, SIGTERM (15) gives 143.
int DecodeStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

// Loops because write may take only part of the bytes; on an error other than EINTR, such as EPIPE
// from an ended child, the rest is dropped.
void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

PeerProcess::PeerProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& args) {
  // Otherwise writing to a child that has ended would kill the test process; the setting stays for
  // the whole process.
  signal(SIGPIPE, SIG_IGN);
  Spawned s = Spawn(program, args);
  pid_ = s.pid;
  in_ = s.in;
  out_ = s.out;
  reader_ = std::thread([this] { ReadLoop(); });
}

// Closing stdin first lets a child that reads to end of file finish by itself before SIGKILL. The
// reader is joined before out_ is closed, since it still reads from that descriptor.
PeerProcess::~PeerProcess() {
  CloseStdin();
  if (!Wait(std::chrono::milliseconds(2000))) {
    kill(pid_, SIGKILL);
    Wait(std::chrono::milliseconds(5000));
  }
  if (reader_.joinable()) reader_.join();
  if (out_ >= 0) close(out_);
}

void PeerProcess::ReadLoop() {
  std::string partial;
  char buf[4096];
  for (;;) {
    ssize_t n = read(out_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    partial.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    // A read may bring several lines or part of one: "ab\ncd" stores "ab" and keeps "cd" for the
    // next read.
    while ((nl = partial.find('\n')) != std::string::npos) {
      {
        std::lock_guard lock(mu_);
        lines_.push_back(partial.substr(0, nl));
      }
      partial.erase(0, nl + 1);
      cv_.notify_all();
    }
  }
  std::lock_guard lock(mu_);
  if (!partial.empty()) lines_.push_back(partial);
  eof_ = true;
  cv_.notify_all();
}

void PeerProcess::WriteLine(const std::string& line) {
  if (in_ < 0) return;
  std::string l = line + "\n";
  WriteAll(in_, l.data(), l.size());
}

void PeerProcess::CloseStdin() {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
}

// Index i is kept across wake-ups, so no line is tested twice. pred runs with mu_ held and must
// not call Lines() or LineCount(), which would lock it again.
std::optional<std::string> PeerProcess::WaitForLine(
    const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds timeout,
    std::size_t from, std::size_t* index) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mu_);
  std::size_t i = from;
  for (;;) {
    for (; i < lines_.size(); ++i) {
      if (pred(lines_[i])) {
        if (index) *index = i;
        return lines_[i];
      }
    }
    // Tested after the scan, so lines that came with the end of the output still match.
    if (eof_) return std::nullopt;
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      for (; i < lines_.size(); ++i) {
        if (pred(lines_[i])) {
          if (index) *index = i;
          return lines_[i];
        }
      }
      return std::nullopt;
    }
  }
}

std::vector<std::string> PeerProcess::Lines() const {
  std::lock_guard lock(mu_);
  return lines_;
}

std::size_t PeerProcess::LineCount() const {
  std::lock_guard lock(mu_);
  return lines_.size();
}

std::optional<int> PeerProcess::Wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so the status is kept for later calls, the destructor's among
  // them.
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = DecodeStatus(st);
      return status_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::string& input) {
  signal(SIGPIPE, SIG_IGN);
  Spawned s = Spawn(program, args);
  // Writing from a second thread avoids a deadlock when input and output both overfill their
  // pipes; closing s.in gives the child its end of file.
  std::thread writer([&] {
    WriteAll(s.in, input.data(), input.size());
    close(s.in);
  });
  RunResult r;
  char buf[4096];
  for (;;) {
    ssize_t n = read(s.out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  writer.join();
  close(s.out);
  int st = 0;
  while (waitpid(s.pid, &st, 0) < 0 && errno == EINTR) {
  }
  r.status = DecodeStatus(st);
  return r;
}

}  // namespace vektest
