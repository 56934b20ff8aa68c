// One connection of the HTTP server, plain or TLS: reads requests with their
// limits and timeouts, hands each to the worker pool, writes the answers, and
// turns into a WebSocket connection after an admitted upgrade. Every step of
// a connection runs on its own strand. Used by the server only.
#pragma once

#include <sys/sendfile.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <optional>
#include <string>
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
#include "platform/http_wire.h"

namespace vek::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

inline std::string PeerAddress(const tcp::endpoint& ep) {
  auto address = ep.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// ---------------------------------------------------------------------------
// WebSocket connection.

template <class Stream>
class WsConnection : public ConnectionBase,
                     public WsBase,
                     public std::enable_shared_from_this<WsConnection<Stream>> {
 public:
  WsConnection(HttpServer::Core& core, Stream&& stream, std::string guid)
      : core_(core), ws_(std::move(stream)), guid_(std::move(guid)) {}
  ~WsConnection() override { core_.Unregister(this); }

  void Accept(std::shared_ptr<WireRequest> request) {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = core_.settings.handshakeTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    const std::string server = core_.settings.serverName;
    ws_.set_option(websocket::stream_base::decorator([server](websocket::response_type& res) {
      if (!server.empty()) res.set(bhttp::field::server, server);
    }));
    ws_.read_message_max(core_.settings.webSocketMessageLimit);
    ws_.auto_fragment(false);
    ws_.async_accept(*request, [self = this->shared_from_this(), request](beast::error_code ec) {
      self->OnAccept(ec);
    });
  }

  void Send(std::shared_ptr<const std::string> text) override {
    net::post(ws_.get_executor(), [self = this->shared_from_this(), text = std::move(text)] {
      self->Queue(text);
    });
  }

  void Close(int code, std::string reason) override {
    net::post(ws_.get_executor(), [self = this->shared_from_this(), code, reason] {
      if (self->ended_ || self->closing_) return;
      self->closeCode_ = code;
      self->closeReason_ = reason;
      self->closeRequested_ = true;
      if (self->open_ && !self->writing_) self->DoClose();
    });
  }

  void Abort() override {
    net::post(ws_.get_executor(), [self = this->shared_from_this()] { self->Shut(); });
  }

 private:
  void OnAccept(beast::error_code ec) {
    if (ec) {
      // Admitted by the hook, so its owner hears of the end, without a connect.
      core_.RemoveWs(guid_);
      ended_ = true;
      if (auto& fn = core_.hooks.onError)
        core_.PostEvent([fn, guid = guid_, error = ec.message()] { fn(guid, error); });
      if (auto& fn = core_.hooks.onDisconnect)
        core_.PostEvent([fn, guid = guid_] { fn(guid, 1006); });
      Shut();
      return;
    }
    open_ = true;
    core_.MarkWsOpen(guid_);
    if (auto& fn = core_.hooks.onConnect)
      core_.PostEvent([fn, guid = guid_] { fn(guid); });
    DoRead();
    if (!queue_.empty())
      DoWrite();
    else if (closeRequested_)
      DoClose();
  }

  void DoRead() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnRead(ec);
    });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      // A close of ours takes the read over; its completion ends the connection.
      if (closing_ && ec == net::error::operation_aborted) return;
      return End(ec);
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (auto& fn = core_.hooks.onMessage)
      core_.PostEvent([fn, guid = guid_, text = std::move(text)] { fn(guid, text); });
    DoRead();
  }

  void Queue(const std::shared_ptr<const std::string>& text) {
    if (ended_ || closing_) return;
    queuedBytes_ += text->size();
    if (queuedBytes_ > core_.settings.webSocketQueueLimit) {
      failure_ = "Sendepuffer voll, Verbindung getrennt";
      Shut();
      return;
    }
    queue_.push_back(text);
    if (open_ && !writing_) DoWrite();
  }

  void DoWrite() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      self->OnWrite(ec);
                    });
  }

  void OnWrite(beast::error_code ec) {
    writing_ = false;
    queuedBytes_ -= queue_.front()->size();
    queue_.pop_front();
    if (ec) {
      Shut();  // the read fails as well and ends the connection
      return;
    }
    if (!queue_.empty())
      DoWrite();
    else if (closeRequested_)
      DoClose();
  }

  void DoClose() {
    closing_ = true;
    websocket::close_reason reason;
    reason.code = static_cast<std::uint16_t>(closeCode_);
    reason.reason = closeReason_;
    ws_.async_close(reason,
                    [self = this->shared_from_this()](beast::error_code ec) {
                      self->End(ec ? ec : beast::error_code(websocket::error::closed));
                    });
  }

  void End(beast::error_code ec) {
    if (ended_) return;
    ended_ = true;
    int code = 1006;
    std::string error;
    if (ec == websocket::error::closed) {
      const int received = ws_.reason().code;
      code = received != websocket::close_code::none ? received : closing_ ? closeCode_ : 1005;
    } else if (core_.stopping) {
      code = 1001;
    } else if (!failure_.empty()) {
      error = failure_;
    } else {
      error = ec.message();
    }
    core_.RemoveWs(guid_);
    if (!error.empty())
      if (auto& fn = core_.hooks.onError)
        core_.PostEvent([fn, guid = guid_, error] { fn(guid, error); });
    if (auto& fn = core_.hooks.onDisconnect)
      core_.PostEvent([fn, guid = guid_, code] { fn(guid, code); });
    Shut();
  }

  void Shut() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  HttpServer::Core& core_;
  websocket::stream<Stream> ws_;
  std::string guid_;
  beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  std::size_t queuedBytes_ = 0;
  bool open_ = false;
  bool writing_ = false;
  bool ended_ = false;
  bool closing_ = false;
  bool closeRequested_ = false;
  int closeCode_ = 1000;
  std::string closeReason_;
  std::string failure_;
};

// ---------------------------------------------------------------------------
// HTTP connection.

template <class Stream>
class HttpConnection : public ConnectionBase,
                       public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  HttpConnection(HttpServer::Core& core, tcp::socket&& socket) requires(!kTls)
      : core_(core), stream_(std::move(socket)), executor_(stream_.get_executor()) {}
  HttpConnection(HttpServer::Core& core, tcp::socket&& socket, net::ssl::context& tls) requires(kTls)
      : core_(core), stream_(std::move(socket), tls), executor_(stream_.get_executor()) {}
  ~HttpConnection() override { core_.Unregister(this); }

  void Start() {
    net::dispatch(executor_, [self = this->shared_from_this()] { self->Begin(); });
  }

  void Abort() override {
    net::post(executor_, [self = this->shared_from_this()] {
      self->aborted_ = true;
      if (!self->upgraded_) self->Shut();
    });
  }

 private:
  auto& Lowest() { return beast::get_lowest_layer(stream_); }

  void Begin() {
    beast::error_code ec;
    auto endpoint = Lowest().socket().remote_endpoint(ec);
    if (ec) return Shut();
    peerIp_ = PeerAddress(endpoint);
    peerPort_ = endpoint.port();
    Lowest().socket().set_option(tcp::no_delay(true), ec);
    Lowest().socket().set_option(net::socket_base::keep_alive(true), ec);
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

  void ReadHeader() {
    if (aborted_) return Shut();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(core_.settings.headerLimit));
    parser_->body_limit(core_.settings.bodyLimit);
    Lowest().expires_after(core_.settings.idleTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               self->OnHeader(ec);
                             });
  }

  // A read error: a refusal for a bad or oversized request, otherwise the
  // connection just ends (timeout, the peer closed, a broken connection).
  void OnReadError(beast::error_code ec) {
    if (ec == bhttp::error::header_limit) return Refuse(431, "Request Header Fields Too Large");
    if (ec == bhttp::error::body_limit) return Refuse(413, "Payload Too Large");
    if (ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
        ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
      return Refuse(400, "Bad Request");
    Shut();
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    if (auto length = parser_->content_length(); length && *length > core_.settings.bodyLimit)
      return Refuse(413, "Payload Too Large");
    if (parser_->is_done()) return Dispatch();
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
    Lowest().expires_after(core_.settings.bodyTimeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                        if (ec) return self->OnReadError(ec);
                        self->Dispatch();
                      });
  }

  void Dispatch() {
    if (aborted_) return Shut();
    Lowest().expires_never();
    auto message = std::make_shared<WireRequest>(parser_->release());
    parser_.reset();
    if (websocket::is_upgrade(*message)) return Upgrade(std::move(message));

    const bool head = message->method() == bhttp::verb::head;
    const bool keepAlive = message->keep_alive();
    const unsigned version = message->version();
    // Made once: by the quick handler when it needs it, else by the worker.
    std::shared_ptr<HttpRequest> built;
    if (core_.settings.quickHandler && (head || message->method() == bhttp::verb::get)) {
      if (auto wire = Quick(*message, built, head, keepAlive, version)) return Write(wire);
    }
    net::post(*core_.workers, [self = this->shared_from_this(), message, built, head, keepAlive,
                               version] {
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
      auto wire = std::make_shared<WireResponse>(MakeResponse(
          response, head, keepAlive, version, self->core_.settings.serverName, !kTls));
      net::post(self->executor_, [self, wire] { self->Write(wire); });
    });
  }

  // The quick handler's answer, null when the request must go to a worker.
  std::shared_ptr<WireResponse> Quick(WireRequest& message, std::shared_ptr<HttpRequest>& built,
                                      bool head, bool keepAlive, unsigned version) {
    try {
      HttpResponse response;
      const QuickRequest request{message.method_string(), message.target(),
                                 [&]() -> const HttpRequest& {
                                   if (!built)
                                     built = std::make_shared<HttpRequest>(
                                         MakeRequest(message, peerIp_, peerPort_, kTls));
                                   return *built;
                                 }};
      if (!core_.settings.quickHandler(request, response)) return nullptr;
      return std::make_shared<WireResponse>(
          MakeResponse(response, head, keepAlive, version, core_.settings.serverName, !kTls));
    } catch (...) {
      return nullptr;  // the usual way meets the same fault and answers it
    }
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
                         self->Written(*wire);
                       });
  }

  // After an answer: the next request, or the end.
  void Written(const WireResponse& wire) {
    if (!wire.keepAlive) return Finish();
    ReadHeader();
  }

  // A file body straight from the file to the socket, one slice per turn
  // of the I/O thread, so that the thread's other connections are served
  // in between; a reader that takes nothing within the write timeout loses
  // the connection.
  void SendFileBody(const std::shared_ptr<WireResponse>& wire) {
    static constexpr std::uint64_t kSlice = 64 * 1024;
    static constexpr int kFileSendBuffer = 128 * 1024;
    if (aborted_) return Shut();
    if (wire->fileSent >= wire->fileSize) return Written(*wire);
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
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      fileTimer_.expires_after(core_.settings.writeTimeout);
      fileTimer_.async_wait([self = this->shared_from_this()](beast::error_code e) {
        if (!e) self->Shut();
      });
      socket.async_wait(tcp::socket::wait_write,
                        [self = this->shared_from_this(), wire](beast::error_code e) {
                          self->fileTimer_.cancel();
                          if (e) return self->Shut();
                          self->SendFileBody(wire);
                        });
      return;
    }
    Shut();  // a failed send, or a file shorter than its announced length
  }

  // A short answer of the server, then the connection ends.
  void Refuse(int status, const std::string& text) {
    auto wire = std::make_shared<WireResponse>(
        MakeRefusal(status, text, 11, core_.settings.serverName));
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
    Lowest().expires_after(std::chrono::seconds(2));
    if constexpr (kTls) {
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Shut(); });
    } else {
      beast::error_code ec;
      Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
      Drain();
    }
  }

  void Drain() {
    drain_.resize(16 * 1024);
    Lowest().async_read_some(net::buffer(drain_),
                             [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->Shut();
                               self->Drain();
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
    net::post(*core_.workers, [self = this->shared_from_this(), message, guid] {
      std::string reason;
      bool admitted = false;
      {
        WireRequest copy = *message;  // the hook gets its own request object
        HttpRequest request = MakeRequest(copy, self->peerIp_, self->peerPort_, kTls);
        if (auto& hook = self->core_.hooks.authenticate) {
          try {
            admitted = hook(request, guid, reason);
          } catch (const std::exception& e) {
            self->core_.Log(3, std::string("Fehler bei Authentifizierung beim Websocket: ") +
                                   e.what());
            admitted = false;
          }
        }
      }
      if (!admitted && reason.empty()) reason = "Authentication failed";
      net::post(self->executor_, [self, message, guid, admitted, reason] {
        if (!admitted || self->aborted_) {
          self->core_.RemoveWs(guid);
          if (admitted)  // the server stops meanwhile
            if (auto& fn = self->core_.hooks.onDisconnect)
              self->core_.PostEvent([fn, guid] { fn(guid, 1001); });
          return self->Refuse(401, reason);
        }
        self->upgraded_ = true;
        auto ws = std::make_shared<WsConnection<Stream>>(self->core_, std::move(self->stream_), guid);
        self->core_.Register(ws);
        self->core_.AttachWs(guid, ws);
        ws->Accept(message);
      });
    });
  }

  HttpServer::Core& core_;
  Stream stream_;
  net::any_io_executor executor_;  // the strand; kept apart, the stream moves on upgrade
  net::steady_timer fileTimer_{executor_};  // a file body waiting for its reader
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string peerIp_;
  std::uint16_t peerPort_ = 0;
  std::string drain_;
  bool aborted_ = false;
  bool upgraded_ = false;
};

}  // namespace vek::http
