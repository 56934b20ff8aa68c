// A plain HTTP/1.1 client over a real socket for the server tests: raw bytes
// out, Beast-parsed answers in, and a check whether the server closed.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace vektest {

using WireAnswer = boost::beast::http::response<boost::beast::http::string_body>;

class HttpTestClient {
 public:
  explicit HttpTestClient(std::uint16_t port) : socket_(io_) {
    socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  }

  std::uint16_t localPort() const { return socket_.local_endpoint().port(); }

  void SendRaw(std::string_view bytes) {
    boost::asio::write(socket_, boost::asio::buffer(bytes.data(), bytes.size()));
  }

  // Reads one answer; head: the answer to a HEAD request (no body follows).
  WireAnswer Read(bool head = false) {
    boost::beast::http::response_parser<boost::beast::http::string_body> parser;
    parser.body_limit(1ull << 30);
    parser.skip(head);
    boost::beast::http::read(socket_, buffer_, parser);
    return parser.release();
  }

  // Sends a GET (or another method) and reads the answer.
  WireAnswer Request(std::string_view method, std::string_view target,
                     std::string_view extraHeaders = {}, std::string_view body = {}) {
    std::string raw(method);
    raw += ' ';
    raw += target;
    raw += " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    raw += extraHeaders;
    if (!body.empty() || method == "POST")
      raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    raw += "\r\n";
    raw += body;
    SendRaw(raw);
    return Read(method == "HEAD");
  }
  WireAnswer Get(std::string_view target, std::string_view extraHeaders = {}) {
    return Request("GET", target, extraHeaders);
  }

  // True when the server ends the connection within timeout: reading gives
  // end of file or a reset (any bytes still arriving are read and dropped).
  bool ClosedWithin(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{socket_.native_handle(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      boost::system::error_code ec;
      socket_.read_some(boost::asio::buffer(buf), ec);
      if (ec) return true;
    }
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
};

}  // namespace vektest
