// One connection of the HTTP server, plain or TLS: reads requests with their
// limits and timeouts, hands each to the worker pool, writes the answers, and
// turns into a WebSocket connection after an admitted upgrade. Every step of
// a connection runs on its own strand. Used by the server only.
#pragma once

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/http_server_core.h"
#include "platform/http_file_body.h"
#include "platform/http_prepared.h"
#include "platform/http_wire.h"
#include "platform/http_ws_connection.h"

namespace vek::http {

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

inline std::string PeerAddress(const tcp::endpoint& ep) {
  auto address = ep.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// ---------------------------------------------------------------------------
// HTTP connection.

// The request parser. Beast keeps a header field in at most 64 KiB and
// throws for a longer one; here such a field is a header beyond the limit.
class RequestParser : public bhttp::request_parser<bhttp::string_body> {
  void on_field_impl(bhttp::field name, beast::string_view nameText, beast::string_view value,
                     beast::error_code& ec) override {
    constexpr std::size_t kFieldMax = 0xFFFF - 2;
    if (nameText.size() > kFieldMax || value.size() > kFieldMax) {
      ec = bhttp::error::header_limit;
      return;
    }
    get().insert(name, nameText, value);
  }
};

template <class Stream>
class HttpConnection : public ConnectionBase,
                       public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  HttpConnection(HttpServer::Core& core, tcp::socket&& socket) requires(!kTls)
      : ConnectionBase(false), core_(core), stream_(std::move(socket)),
        executor_(stream_.get_executor()) {}
  HttpConnection(HttpServer::Core& core, tcp::socket&& socket, net::ssl::context& tls) requires(kTls)
      : ConnectionBase(false), core_(core), stream_(std::move(socket), tls),
        executor_(stream_.get_executor()) {}
  ~HttpConnection() override {
    if (phase() == Phase::Busy) --core_.busy;
    core_.Unregister(this);
  }

  void Start() {
    net::dispatch(executor_, [self = this->shared_from_this()] { self->Begin(); });
  }

  // Both take the socket lock: a worker may be writing an answer.
  void Abort() override {
    net::post(executor_, [self = this->shared_from_this()] {
      std::lock_guard lock(self->socketMutex_);
      self->aborted_ = true;
      if (!self->upgraded_) self->Shut();
    });
  }

  void Drain() override {
    net::post(executor_, [self = this->shared_from_this()] {
      std::lock_guard lock(self->socketMutex_);
      if (self->phase() != Phase::Busy) {
        self->aborted_ = true;
        if (!self->upgraded_) self->Shut();
      }
    });
  }

 private:
  auto& Lowest() { return beast::get_lowest_layer(stream_); }

  void Enter(Phase p) {
    const Phase old = SetPhase(p);
    if (p == Phase::Busy && old != Phase::Busy) ++core_.busy;
    if (p != Phase::Busy && old == Phase::Busy) --core_.busy;
  }

  void Begin() {
    beast::error_code ec;
    auto endpoint = Lowest().socket().remote_endpoint(ec);
    if (ec) return Shut();
    peerIp_ = PeerAddress(endpoint);
    peerPort_ = endpoint.port();
    Lowest().socket().set_option(tcp::no_delay(true), ec);
    Lowest().socket().set_option(net::socket_base::keep_alive(true), ec);
    // Writes of a worker return at once instead of waiting for the reader.
    if constexpr (!kTls) Lowest().socket().non_blocking(true, ec);
    if constexpr (kTls) {
      Lowest().expires_after(core_.settings.handshakeTimeout);
      stream_.async_handshake(net::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code e) {
                                self->OnHandshake(e);
                              });
    } else {
      ReadHeader();
    }
  }

  void OnHandshake(beast::error_code ec) {
    if (ec) {
      core_.Log(7, "TLS-Handshake mit " + peerIp_ + " fehlgeschlagen: " + ec.message());
      return Shut();
    }
    ReadHeader();
  }

  // A kept-alive connection waits up to idleTimeout for the first bytes of
  // its next request; the header then has headerTimeout.
  // A plain connection waits without a buffer: thousands of idle ones cost
  // little more than their sockets.
  void WaitForRequest() {
    if (aborted_ || core_.draining) return Finish();
    if (buffer_.size() > 0) return ReadHeader();  // pipelined
    Enter(Phase::Idle);
    if constexpr (!kTls) {
      buffer_.shrink_to_fit();
      idleWait_ = true;
      fileTimer_.expires_after(core_.settings.idleTimeout);
      fileTimer_.async_wait([self = this->shared_from_this()](beast::error_code e) {
        // A wait that has ended meanwhile left this expiry queued: not ours.
        if (!e && self->idleWait_) self->Shut();
      });
      Lowest().socket().async_wait(tcp::socket::wait_read,
                                   [self = this->shared_from_this()](beast::error_code ec) {
                                     self->idleWait_ = false;
                                     self->fileTimer_.cancel();
                                     if (ec) return self->Shut();
                                     self->ReadWaiting();
                                   });
      return;
    }
    Lowest().expires_after(core_.settings.idleTimeout);
    stream_.async_read_some(buffer_.prepare(16 * 1024),
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->Shut();
                              self->buffer_.commit(n);
                              self->ReadHeader();
                            });
  }

  // The bytes that ended an idle wait, read at once (the socket does not
  // block); the header in them is parsed without another trip through the
  // I/O context.
  void ReadWaiting() {
    if constexpr (!kTls) {
      beast::error_code ec;
      const std::size_t n = Lowest().socket().read_some(buffer_.prepare(kRequestBuffer), ec);
      if (ec == net::error::would_block || ec == net::error::try_again) return WaitForRequest();
      if (ec) return Shut();
      buffer_.commit(n);
      ReadHeader();
    }
  }

  void ReadHeader() {
    if (aborted_) return Shut();
    Enter(Phase::Reading);
    reservation_.reset();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(core_.settings.headerLimit));
    parser_->body_limit(core_.settings.bodyLimit);
    if (buffer_.size() > 0) {
      // A header already read whole is parsed here, as the read below would,
      // without a trip through the queue; a part of one waits for the rest.
      beast::error_code ec;
      buffer_.consume(parser_->put(buffer_.data(), ec));
      if (ec != bhttp::error::need_more && (ec || parser_->is_header_done())) return OnHeader(ec);
    }
    Lowest().expires_after(core_.settings.headerTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               self->OnHeader(ec);
                             });
  }

  // A read error: a refusal for a bad or oversized request, otherwise the
  // connection just ends (timeout, the peer closed, a broken connection).
  void OnReadError(beast::error_code ec) {
    if (ec == bhttp::error::header_limit) {
      core_.Log(7, "HTTP-Anfrage von " + peerIp_ + " abgelehnt: Header zu groß");
      return Refuse(431, "Request Header Fields Too Large");
    }
    if (ec == bhttp::error::body_limit) return Refuse(413, "Payload Too Large");
    if (ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
      return Refuse(400, "Bad Request");
    Shut();
  }

  // The size a body may reach and whether it may be read at all: bodies
  // above the small limit only for requests the gate admits, and all bodies
  // together within the budget.
  void OnHeader(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    const auto length = parser_->content_length();
    if (length && *length > core_.settings.bodyLimit) return Refuse(413, "Payload Too Large");
    if (parser_->is_done()) return Dispatch();
    const auto& settings = core_.settings;
    std::uint64_t size = length ? *length : settings.bodyLimit;
    if (size > settings.smallBodyLimit && settings.bodyGate) {
      HeaderList headers;
      for (const auto& field : parser_->get())
        headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      const BodyGateRequest gate{parser_->get().method_string(), parser_->get().target(), headers,
                                 peerIp_, size};
      bool admitted = false;
      try {
        admitted = settings.bodyGate(gate);
      } catch (...) {
      }
      if (!admitted) {
        if (length) {
          core_.Log(7, "HTTP-Anfrage von " + peerIp_ + " abgelehnt: Inhalt ohne Sitzung zu groß");
          return Refuse(413, "Payload Too Large");
        }
        size = settings.smallBodyLimit;  // a chunked body stays small
        parser_->body_limit(size);
      }
    }
    reservation_ = core_.ReserveBody(size);
    if (!reservation_) {
      core_.Log(7, "HTTP-Anfrage von " + peerIp_ + " abgelehnt: zu viele Inhalte gleichzeitig");
      return Refuse(503, "Service Unavailable");
    }
    if (beast::iequals(parser_->get()[bhttp::field::expect], "100-continue")) {
      auto cont = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_,
                                                                        parser_->get().version());
      Lowest().expires_after(core_.settings.writeTimeout);
      bhttp::async_write(stream_, *cont,
                         [self = this->shared_from_this(), cont](beast::error_code e, std::size_t) {
                           if (e) return self->Shut();
                           self->ReadBody();
                         });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    // Reads take what the buffer has room for (at least 512 bytes): after
    // the header it can be little more than the header, so a large body
    // would come in thousands of small reads.
    buffer_.reserve(64 * 1024);
    bodyStart_ = std::chrono::steady_clock::now();
    bodyBytes_ = 0;
    ReadBodyPart();
  }

  // The body in parts: each part must come before the body falls below the
  // minimum rate (counted from its start, after the grace time) and before
  // the body's time is up.
  void ReadBodyPart() {
    const auto& settings = core_.settings;
    auto allowed = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        settings.bodyGrace);
    if (settings.bodyMinRate > 0) {
      const auto byRate = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(static_cast<double>(bodyBytes_) /
                                        static_cast<double>(settings.bodyMinRate)));
      if (byRate > allowed) allowed = byRate;
    }
    auto deadline = bodyStart_ + allowed;
    if (settings.bodyMinRate == 0) deadline = bodyStart_ + settings.bodyTimeout;
    deadline = std::min(deadline, bodyStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   settings.bodyTimeout));
    if (deadline <= std::chrono::steady_clock::now()) {
      core_.Log(7, "HTTP-Anfrage von " + peerIp_ + " abgebrochen: Inhalt kommt zu langsam");
      return Shut();
    }
    Lowest().expires_at(deadline);
    bhttp::async_read_some(stream_, buffer_, *parser_,
                           [self = this->shared_from_this()](beast::error_code ec, std::size_t n) {
                             if (ec == beast::error::timeout) {
                               self->core_.Log(7, "HTTP-Anfrage von " + self->peerIp_ +
                                                      " abgebrochen: Inhalt kommt zu langsam");
                               return self->Shut();
                             }
                             if (ec) return self->OnReadError(ec);
                             self->bodyBytes_ += n;
                             if (self->parser_->is_done()) return self->Dispatch();
                             self->ReadBodyPart();
                           });
  }

  void Dispatch() {
    if (aborted_) return Shut();
    Enter(Phase::Busy);
    Lowest().expires_never();
    auto message = std::make_shared<WireRequest>(parser_->release());
    parser_.reset();
    if (websocket::is_upgrade(*message)) {
      if (core_.WebSocketCount() >= core_.settings.maxWebSockets) {
        core_.LogThrottled(core_.lastWsCapLog, 4,
                           "HTTP-Server: " + std::to_string(core_.settings.maxWebSockets) +
                               " WebSocket-Verbindungen belegt, weitere werden mit 503 abgelehnt.");
        return Refuse(503, "Service Unavailable");
      }
      return Upgrade(std::move(message));
    }

    const bool head = message->method() == bhttp::verb::head;
    const bool keepAlive = message->keep_alive() && !core_.draining;
    const unsigned version = message->version();
    // Made once: by the quick handler when it needs it, else by the worker.
    std::shared_ptr<HttpRequest> built;
    if (core_.settings.quickHandler && (head || message->method() == bhttp::verb::get)) {
      if (Quick(*message, built, head, keepAlive, version)) return;
    }
    core_.workers->Post([self = this->shared_from_this(), message, built, head, keepAlive,
                         version, reservation = std::move(reservation_)]() mutable {
      HttpRequest request = built ? std::move(*built)
                                  : MakeRequest(*message, self->peerIp_, self->peerPort_, kTls);
      HttpResponse response;
      try {
        self->core_.handler(request, response);
      } catch (const std::exception& e) {
        self->core_.Log(3, "Fehler bei HTTP-Anfrage " + request.target() + ": " + e.what());
        response = HttpResponse();
        response.SetStatus(500);
        response.SetText("Internal Server Error");
      } catch (...) {
        response = HttpResponse();
        response.SetStatus(500);
        response.SetText("Internal Server Error");
      }
      // The body's bytes are free once the handler is done with it.
      request = HttpRequest();
      built.reset();
      message.reset();
      reservation.reset();
      auto wire = std::make_shared<WireResponse>(
          MakeResponse(response, head, keepAlive && !self->core_.draining, version,
                       self->core_.answerDefaults, !kTls));
      if constexpr (!kTls) {
        if (self->WriteOnWorker(wire)) return;
      }
      net::post(self->executor_, [self, wire] { self->Write(wire); });
    });
  }

  // A worker's answer without a file, written by the worker itself while the
  // socket takes it at once (a page, as a rule), and the next request's read
  // started: the connection's thread is not woken in between. Nothing else
  // runs for the connection while its request is with the worker, except a
  // stop or an eviction, which wait for the socket lock. False: the answer
  // takes the connection's thread (the rest of it, once the socket is full).
  bool WriteOnWorker(const std::shared_ptr<WireResponse>& wire) {
    if (wire->file || wire->sendFile) return false;
    std::lock_guard lock(socketMutex_);
    if (aborted_) {
      Shut();
      return true;
    }
    auto& socket = Lowest().socket();
    beast::error_code ec;
    while (!wire->message.is_done()) {
      const auto buffers = wire->message.prepare(ec);
      if (ec) break;
      const std::size_t n = socket.write_some(buffers, ec);
      if (ec) break;
      wire->message.consume(n);
    }
    if (ec == net::error::would_block || ec == net::error::try_again) return false;
    if (ec) {
      Shut();
      return true;
    }
    Written(wire->keepAlive);
    return true;
  }

  // The quick handler's answer, on its way out; false when the request must
  // go to a worker.
  bool Quick(WireRequest& message, std::shared_ptr<HttpRequest>& built, bool head, bool keepAlive,
             unsigned version) {
    std::shared_ptr<WireResponse> wire;
    try {
      HttpResponse response;
      struct Context {
        HttpConnection* self;
        WireRequest& message;
        std::shared_ptr<HttpRequest>& built;
      } context{this, message, built};
      const QuickRequest request{message.method_string(), message.target(),
                                 [c = &context]() -> const HttpRequest& {
                                   if (!c->built)
                                     c->built = std::make_shared<HttpRequest>(MakeRequest(
                                         c->message, c->self->peerIp_, c->self->peerPort_, kTls));
                                   return *c->built;
                                 }};
      if (!core_.settings.quickHandler(request, response)) return false;
      // Over TLS the response, filled alike, takes the usual road.
      if constexpr (!kTls) {
        if (response.prepared() && (version == 10 || version == 11))
          return StartPrepared(response.prepared(), head, keepAlive, version == 11);
      }
      wire = std::make_shared<WireResponse>(
          MakeResponse(response, head, keepAlive, version, core_.answerDefaults, !kTls));
    } catch (...) {
      return false;  // the usual way meets the same fault and answers it
    }
    Write(wire);
    return true;
  }

  // A prepared answer on plain TCP: its header as made once for this server
  // and form, the body where it lies.
  bool StartPrepared(const std::shared_ptr<const PreparedAnswer>& answer, bool head,
                     bool keepAlive, bool http11) {
    PreparedAnswer::Headers held;
    const auto& headers = answer->HeadersFor(
        core_.id, [&] { return PreparedHeaders(*answer, core_.answerDefaults); }, held);
    const std::string& header = headers[PreparedAnswer::Form(head, keepAlive, http11)];
    if (&headers == &held) {
      outHeld_ = header;
      outHeader_ = outHeld_;
    } else {
      outHeader_ = header;
    }
    out_ = answer;
    outKeepAlive_ = keepAlive && !answer->response().closeConnection();
    outHeaderSent_ = 0;
    outBodySent_ = 0;
    outBodySize_ = head ? 0 : answer->body().size();
    outByFile_ = answer->bodyFile() >= 0 && outBodySize_ > 0;
    WritePrepared();
    return true;
  }

  // The prepared answer's rest, straight to the socket while it takes it:
  // header and body in one write, or for a body in a memory file the header
  // and then the body by sendfile. (The header held back with MSG_MORE to
  // leave with the body cost more CPU per answer, and writing the body's
  // bytes instead of sendfile too.) A full socket waits for room, within the
  // write timeout.
  void WritePrepared() {
    if (aborted_) {
      out_.reset();
      return Shut();
    }
    const int socket = Lowest().socket().native_handle();
    const char* body = out_->body().data();
    for (;;) {
      const std::size_t headerLeft = outHeader_.size() - outHeaderSent_;
      const std::size_t bodyLeft = outBodySize_ - outBodySent_;
      if (headerLeft == 0 && bodyLeft == 0) {
        out_.reset();
        return Written(outKeepAlive_);
      }
      ssize_t n;
      if (headerLeft > 0 && outByFile_) {
        n = ::send(socket, outHeader_.data() + outHeaderSent_, headerLeft, MSG_NOSIGNAL);
      } else if (headerLeft > 0) {
        iovec parts[2] = {{const_cast<char*>(outHeader_.data()) + outHeaderSent_, headerLeft},
                          {const_cast<char*>(body) + outBodySent_, bodyLeft}};
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = bodyLeft > 0 ? 2 : 1;
        n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
      } else if (outByFile_) {
        off_t offset = static_cast<off_t>(outBodySent_);
        n = ::sendfile(socket, out_->bodyFile(), &offset, bodyLeft);
        if (n == 0) n = -2;  // the memory file is shorter than the body: cannot be
      } else {
        n = ::send(socket, body + outBodySent_, bodyLeft, MSG_NOSIGNAL);
      }
      if (n > 0) {
        const std::size_t sent = static_cast<std::size_t>(n);
        const std::size_t ofHeader = std::min(sent, headerLeft);
        outHeaderSent_ += ofHeader;
        outBodySent_ += sent - ofHeader;
        continue;
      }
      if (n == -1 && errno == EINTR) continue;
      if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      out_.reset();
      return Shut();  // the peer is gone, or the send failed
    }
    WaitForRoom([](HttpConnection& self) { self.WritePrepared(); });
  }

  // Waits until the socket takes bytes again, then next(*this); the
  // connection ends when the write timeout passes first or the wait fails.
  template <typename Next>
  void WaitForRoom(Next next) {
    fileTimer_.expires_after(core_.settings.writeTimeout);
    fileTimer_.async_wait([self = this->shared_from_this()](beast::error_code e) {
      if (!e) self->Shut();
    });
    Lowest().socket().async_wait(
        tcp::socket::wait_write,
        [self = this->shared_from_this(), next = std::move(next)](beast::error_code e) mutable {
          self->fileTimer_.cancel();
          if (e) {
            self->out_.reset();
            return self->Shut();
          }
          next(*self);
        });
  }

  void Write(const std::shared_ptr<WireResponse>& wire) {
    if (aborted_) return Shut();
    Lowest().expires_after(core_.settings.writeTimeout);
    beast::async_write(stream_, std::move(wire->message),
                       [self = this->shared_from_this(), wire](beast::error_code ec, std::size_t) {
                         if (ec) return self->Shut();
                         if constexpr (!kTls) {
                           if (wire->sendFile) return self->SendFileBody(wire);
                         }
                         self->Written(wire->keepAlive);
                       });
  }

  // After an answer: the next request, or the end.
  void Written(bool keepAlive) {
    reservation_.reset();
    if (!keepAlive) return Finish();
    WaitForRequest();
  }

  // A file body straight from the file to the socket, one slice per turn
  // of the I/O thread, so that the thread's other connections are served
  // in between; a reader that takes nothing within the write timeout loses
  // the connection.
  void SendFileBody(const std::shared_ptr<WireResponse>& wire) {
    static constexpr std::uint64_t kSlice = 64 * 1024;
    static constexpr int kFileSendBuffer = 128 * 1024;
    if (aborted_) return Shut();
    if (wire->fileSent >= wire->fileSize) return Written(wire->keepAlive);
    auto& socket = Lowest().socket();
    beast::error_code ec;
    if (wire->fileSent == 0) {
      // The kernel would take megabytes ahead of a reader that reads
      // slowly; bounded, a thousand such readers cost little memory and
      // copying, and the others are served meanwhile.
      socket.set_option(net::socket_base::send_buffer_size(kFileSendBuffer), ec);
    }
    socket.native_non_blocking(true, ec);
    if (ec) return Shut();
    off_t offset = static_cast<off_t>(wire->fileSent);
    const auto n = static_cast<std::size_t>(std::min(kSlice, wire->fileSize - wire->fileSent));
    ssize_t sent;
    do sent = ::sendfile(socket.native_handle(), wire->file->body.file().native_handle(), &offset, n);
    while (sent < 0 && errno == EINTR);
    if (sent > 0) {
      wire->fileSent += static_cast<std::uint64_t>(sent);
      net::post(executor_, [self = this->shared_from_this(), wire] { self->SendFileBody(wire); });
      return;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return WaitForRoom([wire](HttpConnection& self) { self.SendFileBody(wire); });
    Shut();  // a failed send, or a file shorter than its announced length
  }

  // A short answer of the server, then the connection ends.
  void Refuse(int status, const std::string& text, std::string_view reasonPhrase = {}) {
    reservation_.reset();
    Enter(Phase::Busy);
    auto wire = std::make_shared<WireResponse>(
        MakeRefusal(status, text, 11, core_.answerDefaults, reasonPhrase));
    Lowest().expires_after(core_.settings.writeTimeout);
    beast::async_write(stream_, std::move(wire->message),
                       [self = this->shared_from_this(), wire](beast::error_code ec, std::size_t) {
                         if (ec) return self->Shut();
                         self->Finish();
                       });
  }

  // Ends the connection after an answer: TLS close_notify, or for plain
  // connections a half close and a short drain of what the peer still sends,
  // so that it reads the answer instead of a reset.
  void Finish() {
    Enter(Phase::Idle);
    Lowest().expires_after(std::chrono::seconds(2));
    if constexpr (kTls) {
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Shut(); });
    } else {
      beast::error_code ec;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
      DrainInput();
    }
  }

  void DrainInput() {
    drain_.resize(16 * 1024);
    Lowest().async_read_some(net::buffer(drain_),
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->Shut();
                               self->DrainInput();
                             });
  }

  void Shut() {
    if (upgraded_) return;
    fileTimer_.cancel();
    beast::error_code ignored;
    Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
    Lowest().close();
  }

  // WebSocket upgrade: the authentication hook runs on a worker; an admitted
  // connection continues as a WebSocket connection, a refused one gets 401.
  void Upgrade(std::shared_ptr<WireRequest> message) {
    const std::string guid = NewGuid();
    core_.AddWs(guid, peerIp_, std::string(message->target()));
    core_.workers->Post([self = this->shared_from_this(), message, guid] {
      WebSocketRefusal refusal;
      std::string unavailable;
      bool admitted = false;
      if (auto& off = self->core_.hooks.unavailable) {
        try {
          unavailable = off();
        } catch (const std::exception& e) {
          self->core_.Log(3, std::string("Fehler bei Authentifizierung beim Websocket: ") +
                                 e.what());
          refusal.reason = "Authentication failed";
        }
      }
      if (unavailable.empty() && refusal.reason.empty()) {
        WireRequest copy = *message;  // the hook gets its own request object
        HttpRequest request = MakeRequest(copy, self->peerIp_, self->peerPort_, kTls);
        if (auto& hook = self->core_.hooks.authenticate) {
          try {
            admitted = hook(request, guid, refusal);
          } catch (const std::exception& e) {
            self->core_.Log(3, std::string("Fehler bei Authentifizierung beim Websocket: ") +
                                   e.what());
            admitted = false;
            refusal = WebSocketRefusal();
          }
        }
      }
      if (!admitted && refusal.reason.empty()) refusal.reason = "Authentication failed";
      net::post(self->executor_, [self, message, guid, admitted, refusal, unavailable] {
        if (!admitted || self->aborted_) {
          self->core_.RemoveWs(guid);
          if (admitted)  // the server stops meanwhile
            if (auto& fn = self->core_.hooks.onDisconnect)
              self->core_.PostEvent([fn, guid] { fn(guid, 1001); });
          if (!unavailable.empty()) return self->Refuse(503, {}, unavailable);
          return self->Refuse(refusal.status, refusal.reason);
        }
        self->upgraded_ = true;
        self->Enter(Phase::Idle);
        auto ws = std::make_shared<WsConnection<Stream>>(self->core_, std::move(self->stream_), guid);
        self->core_.Register(ws);
        self->core_.AttachWs(guid, ws);
        ws->Accept(message);
      });
    });
  }

  // What a kept-alive connection reads its next request into once it has
  // bytes; a larger header grows it.
  static constexpr std::size_t kRequestBuffer = 8 * 1024;

  HttpServer::Core& core_;
  Stream stream_;
  net::any_io_executor executor_;  // the strand; kept apart, the stream moves on upgrade
  // A file body waiting for its reader; an idle connection waiting for its
  // next request.
  net::steady_timer fileTimer_{executor_};
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  std::shared_ptr<void> reservation_;  // the body's share of the budget
  std::chrono::steady_clock::time_point bodyStart_;
  std::uint64_t bodyBytes_ = 0;
  std::string peerIp_;
  std::uint16_t peerPort_ = 0;
  std::string drain_;
  // Held by a worker writing an answer and by a stop or an eviction closing
  // the socket; aborted_ changes under it.
  std::mutex socketMutex_;
  bool aborted_ = false;
  bool upgraded_ = false;
  bool idleWait_ = false;  // waiting for the next request's first bytes
  // A prepared answer on its way out: the header (in the answer's forms, or
  // held here) and how much of it and of the body has gone.
  std::shared_ptr<const PreparedAnswer> out_;
  std::string outHeld_;
  std::string_view outHeader_;
  std::size_t outHeaderSent_ = 0;
  std::size_t outBodySent_ = 0;
  std::size_t outBodySize_ = 0;
  bool outKeepAlive_ = false;
  bool outByFile_ = false;
};

}  // namespace vek::http
