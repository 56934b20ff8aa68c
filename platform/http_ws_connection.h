// One upgraded WebSocket connection of the HTTP server: its handshake,
// reads, the queue of messages to send and its close. Every step runs on the
// connection's strand. Used by the server only.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/http_server_core.h"
#include "platform/http_wire.h"

namespace vek::http {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

// ---------------------------------------------------------------------------
// WebSocket connection.

template <class Stream>
class WsConnection : public ConnectionBase,
                     public WsBase,
                     public std::enable_shared_from_this<WsConnection<Stream>> {
 public:
  // The stream is taken over already connected. Nothing runs until Accept, and core_ is held by
  // reference, so the core has to outlive the connection.
  WsConnection(HttpServer::Core& core, Stream&& stream, std::string guid)
      : ConnectionBase(true), core_(core), ws_(std::move(stream)), guid_(std::move(guid)) {}
  // Each pending handler holds a shared_ptr to the connection, so this runs only after the last
  // read, write or posted step has let go.
  ~WsConnection() override { core_.Unregister(this); }

  void Accept(std::shared_ptr<WireRequest> request) {
    // The websocket stream keeps time itself; a deadline left on the TCP layer from the HTTP phase
    // would cut the connection off later.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = core_.settings.handshakeTimeout;
    // Only the handshake is timed. An open connection may stay quiet for as long as it likes, and
    // no pings are sent to probe it.
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    const std::string server = core_.settings.serverName;
    ws_.set_option(websocket::stream_base::decorator([server](websocket::response_type& res) {
      if (!server.empty()) res.set(bhttp::field::server, server);
    }));
    // A longer incoming message makes the read fail, which ends the connection through End.
    ws_.read_message_max(core_.settings.webSocketMessageLimit);
    ws_.auto_fragment(false);
    // The handler holds the request as well, so it stays valid until the handshake has completed.
    ws_.async_accept(*request, [self = this->shared_from_this(), request](beast::error_code ec) {
      self->OnAccept(ec);
    });
  }

  // Callable from other threads: the post moves the work to the strand, where Queue may touch the
  // members without a lock.
  void Send(std::shared_ptr<const std::string> text) override {
    net::post(ws_.get_executor(), [self = this->shared_from_this(), text = std::move(text)] {
      self->Queue(text);
    });
  }

  // Lets the queue drain first. If a write is running or the handshake is still open, only the
  // request is noted, and OnWrite or OnAccept calls DoClose once the queue is empty. Texts sent
  // before that point still go out, and a second Close in that time replaces code and reason.
  void Close(int code, std::string reason) override {
    net::post(ws_.get_executor(), [self = this->shared_from_this(), code, reason] {
      if (self->ended_ || self->closing_) return;
      self->closeCode_ = code;
      self->closeReason_ = reason;
      self->closeRequested_ = true;
      if (self->open_ && !self->writing_) self->DoClose();
    });
  }

  // Ends without a close frame and without draining the queue; on an open connection the pending
  // read then fails and leads to End.
  void Abort() override {
    net::post(ws_.get_executor(), [self = this->shared_from_this()] { self->Shut(); });
  }

 private:
  void OnAccept(beast::error_code ec) {
    if (ec) {
      // Admitted by the hook, so its owner hears of the end, without a connect.
      core_.RemoveWs(guid_);
      // Makes Send and Close calls still waiting on the strand do nothing.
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
    // Posted before the first read starts, so the connect event is queued ahead of any message
    // event. The hook and the guid are copied, as the event may outlive this connection.
    if (auto& fn = core_.hooks.onConnect)
      core_.PostEvent([fn, guid = guid_] { fn(guid); });
    DoRead();
    // Texts may have been queued and a close requested during the handshake; both were held back
    // because open_ was false.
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
    // A large message's room is not kept while the client is quiet.
    if (buffer_.capacity() > kKeptReadBuffer) buffer_.shrink_to_fit();
    if (auto& fn = core_.hooks.onMessage)
      core_.PostEvent([fn, guid = guid_, text = std::move(text)] { fn(guid, text); });
    // The next read starts only here, so one read at a time is pending. It also has to stay
    // pending for pings and the peer's close frame to be handled.
    DoRead();
  }

  void Queue(const std::shared_ptr<const std::string>& text) {
    if (ended_ || closing_) return;
    // The text being written still counts, since OnWrite subtracts it only on completion. With a
    // limit of 1000 and 900 bytes waiting, a text of 100 is accepted and one of 101 cuts the
    // connection.
    queuedBytes_ += text->size();
    if (queuedBytes_ > core_.settings.webSocketQueueLimit) {
      // Kept for End, which would otherwise report only the socket error that Shut causes.
      failure_ = "Sendepuffer voll, Verbindung getrennt";
      Shut();
      return;
    }
    queue_.push_back(text);
    if (open_ && !writing_) DoWrite();
  }

  // The stream allows one write at a time, so callers check writing_ or come from a finished
  // write. The text stays at the front of the queue until OnWrite, because the buffer points into
  // it.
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
    // The size has to be read before pop_front, which may release the text.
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
    // Set before the close starts: from here on Queue drops new texts, and OnRead leaves an
    // aborted read to the completion below.
    closing_ = true;
    websocket::close_reason reason;
    reason.code = static_cast<std::uint16_t>(closeCode_);
    reason.reason = closeReason_;
    ws_.async_close(reason,
                    [self = this->shared_from_this()](beast::error_code ec) {
                      // A close that succeeds carries no error, so it is turned into "closed" to
                      // make End work out a close code.
                      self->End(ec ? ec : beast::error_code(websocket::error::closed));
                    });
  }

  void End(beast::error_code ec) {
    // A failed read and a finished close can both arrive here; the first one reports, so the owner
    // gets one disconnect event.
    if (ended_) return;
    ended_ = true;
    int code = 1006;
    std::string error;
    if (ec == websocket::error::closed) {
      const int received = ws_.reason().code;
      // The peer's code wins. If its close frame had none, the code is ours when we were closing
      // (Close with 1000 gives 1000), else 1005.
      code = received != websocket::close_code::none ? received : closing_ ? closeCode_ : 1005;
    } else if (core_.stopping) {
      // A server shutdown is reported as 1001 without an error event.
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

  // Drops the TCP connection at once, so pending operations complete with an error. It can run
  // more than once per connection, hence the ignored result of the shutdown.
  void Shut() {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  static constexpr std::size_t kKeptReadBuffer = 4096;

  HttpServer::Core& core_;
  websocket::stream<Stream> ws_;
  std::string guid_;
  beast::flat_buffer buffer_;
  // The texts are shared, so one text can wait in several connections without being copied.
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

}  // namespace vek::http
