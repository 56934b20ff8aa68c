#include "api/jwtconnector.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/webcontext.h"
#include "platform/childspawn.h"
#include "platform/text.h"

extern char** environ;

namespace vek {

namespace {

using Clock = std::chrono::steady_clock;

// Both ends of a pipe, closed on scope exit.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("Pipe nicht möglich: ") + std::strerror(errno));
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (read >= 0) ::close(read);
    read = -1;
  }
  void CloseWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

// Whether the output read so far ends the waiting: more than three whole
// lines, or a whole line holding "error=".
bool Enough(const std::string& out) {
  const std::size_t last = out.rfind('\n');
  if (last == std::string::npos) return false;
  const std::string_view whole(out.data(), last + 1);
  return std::count(whole.begin(), whole.end(), '\n') > 3 ||
         whole.find("error=") != std::string_view::npos;
}

// Reads until the output is enough, the pipe ends, the limit is reached or
// the deadline has passed.
std::string ReadOutput(int fd, Clock::time_point deadline) {
  std::string out;
  char buf[4096];
  while (!Enough(out) && out.size() < kTokenProgramOutputLimit) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const std::size_t room = std::min(sizeof buf, kTokenProgramOutputLimit - out.size());
    const ssize_t n = ::read(fd, buf, room);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // the program closed its output (or ended)
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Ends what may still run of the program and its group, and reaps it.
void EndAndReap(pid_t pid) {
  // The program is not reaped yet, so neither its id nor its group's can
  // have gone to another process.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

TVEKJWTConnector::TVEKJWTConnector(std::filesystem::path programFolder)
    : program_(std::move(programFolder) / "jwt.exe") {}

std::string TVEKJWTConnector::GetConvertedStr(std::string_view jwt) const {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(program_, ec))
    throw std::runtime_error("Anwendung jwt.exe nicht vorhanden.");

  const auto deadline = Clock::now() + kTokenProgramWait;
  std::string path = program_.string();
  std::string token(jwt);
  std::vector<char*> argv = {path.data(), token.data(), nullptr};

  Pipe pipe;
  pid_t pid = -1;
  {
    ChildSpawn spawn(pipe.write, true);
    const int rc = posix_spawn(&pid, path.c_str(), &spawn.actions, &spawn.attr, argv.data(), environ);
    if (rc != 0)
      throw std::runtime_error("Anwendung jwt.exe konnte nicht gestartet werden: " +
                               std::string(std::strerror(rc)));
  }
  pipe.CloseWrite();  // the pipe ends once the program's copy is closed
  std::string out;
  try {
    out = ReadOutput(pipe.read, deadline);
  } catch (...) {
    pipe.CloseRead();
    EndAndReap(pid);
    throw;
  }
  pipe.CloseRead();
  EndAndReap(pid);
  return out;
}

std::string ConvertExternalToken(std::string_view token) {
  const TVEKJWTConnector connector(CurrentWebContext().ProgramFolder());
  return text::DecodeBytes(text::Trim(connector.GetConvertedStr(token)));
}

}  // namespace vek
