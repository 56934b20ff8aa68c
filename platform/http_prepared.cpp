/*
 * Keeps one finished 200 answer with a shared body so that it can be sent many times. The
 * constructor checks the response and gives a large body a memory file. HeadersFor builds the
 * header forms for the first server that asks and afterwards hands them out without a lock.
 * UsePrepared copies the kept response into a handler's and attaches the answer to it.
 */
#include "platform/http_prepared.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace vek::http {

namespace {

// A sealed memory file with the bytes; -1 when one cannot be made.
int SealedCopy(const std::string& bytes) {
  const int fd = memfd_create("vek-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  // Sealing comes after the last write, since the write seal refuses further ones; from then on
  // size and content are fixed.
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

PreparedAnswer::PreparedAnswer(HttpResponse response, std::size_t sendfileFrom)
    : response_(std::move(response)), body_(response_.sharedBytes()) {
  if (!body_ || response_.status() != 200 || response_.hasFile())
    throw std::logic_error("vorbereitete Antwort ohne geteilten Inhalt");
  if (body_->size() >= sendfileFrom) bodyFile_ = SealedCopy(*body_);
}

PreparedAnswer::~PreparedAnswer() {
  if (bodyFile_ >= 0) close(bodyFile_);
}

const PreparedAnswer::Headers& PreparedAnswer::HeadersFor(std::uint64_t server,
                                                          const std::function<Headers()>& make,
                                                          Headers& held) const {
  // Acquire pairs with the release store below, so a pointer seen here leads to a fully built
  // Kept.
  const Kept* kept = ready_.load(std::memory_order_acquire);
  if (kept && kept->server == server) return kept->headers;
  if (!kept) {
    std::lock_guard lock(mutex_);
    // Checked again under the lock, as two threads may both have read null; the later one finds
    // the forms made.
    if (!kept_) {
      kept_ = std::make_unique<const Kept>(Kept{server, make()});
      ready_.store(kept_.get(), std::memory_order_release);
    }
    if (kept_->server == server) return kept_->headers;
  }
  held = make();
  return held;
}

void UsePrepared(HttpResponse& response, std::shared_ptr<const PreparedAnswer> answer) {
  const HttpResponse& own = answer->response();
  // Starting from a fresh response keeps headers set earlier from mixing with those added below.
  response = HttpResponse();
  response.SetStatus(own.status(), own.reason());
  response.SetContentType(own.contentType());
  response.SetCharset(own.charset());
  response.SetLatin1(own.latin1());
  response.SetSharedBytes(own.sharedBytes());
  for (const auto& [name, value] : own.headers()) response.AddHeader(name, value);
  if (own.serverName()) response.SetServerName(*own.serverName());
  response.SetCloseConnection(own.closeConnection());
  response.SetPrepared(std::move(answer));
}

}  // namespace vek::http
