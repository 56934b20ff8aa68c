// An answer given again and again unchanged (a kept static file): filled
// once by a handler; the server turns its header into bytes once for each
// form (GET or HEAD, keep-alive or not, HTTP/1.0 or 1.1) and writes header
// and body from where they lie, with no work per request. A large body also
// lies in a sealed memory file, from which plain TCP connections send it by
// sendfile(2) without copying it (TLS connections write the bytes).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http_response.h"

namespace vek::http {

class PreparedAnswer {
 public:
  // Bodies of at least this size get the memory file.
  static constexpr std::size_t kSendfileFrom = 32 * 1024;

  // response: status 200 with a body of shared bytes, headers as the
  // handler fills them; kept as it is. sendfileFrom: the size from which the
  // body also lies in a memory file.
  explicit PreparedAnswer(HttpResponse response, std::size_t sendfileFrom = kSendfileFrom);
  ~PreparedAnswer();
  PreparedAnswer(const PreparedAnswer&) = delete;
  PreparedAnswer& operator=(const PreparedAnswer&) = delete;

  const HttpResponse& response() const { return response_; }
  // The body's bytes (never null).
  const std::string& body() const { return *body_; }
  // A sealed memory file holding exactly the body's bytes; -1 without one.
  int bodyFile() const { return bodyFile_; }

  // The eight header forms, as one server makes them: index Form(...).
  using Headers = std::array<std::string, 8>;
  static constexpr std::size_t Form(bool head, bool keepAlive, bool http11) {
    return (head ? 1u : 0u) | (keepAlive ? 2u : 0u) | (http11 ? 4u : 0u);
  }
  // The header forms for the server with this id, made by make on the
  // first call of that server and kept (for one server: a second one gets
  // its forms made anew on every call, in held).
  const Headers& HeadersFor(std::uint64_t server, const std::function<Headers()>& make,
                            Headers& held) const;

 private:
  struct Kept {
    std::uint64_t server;
    Headers headers;
  };
  HttpResponse response_;
  std::shared_ptr<const std::string> body_;
  int bodyFile_ = -1;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<const Kept> kept_;  // set once, under mutex_
  mutable std::atomic<const Kept*> ready_{nullptr};
};

// Fills response as the prepared answer's own response is and sets it as
// prepared, so that the server sends the answer as made once. The response
// is not to be changed afterwards.
void UsePrepared(HttpResponse& response, std::shared_ptr<const PreparedAnswer> answer);

}  // namespace vek::http
