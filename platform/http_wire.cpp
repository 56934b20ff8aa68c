#include "platform/http_wire.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/optional.hpp>
#include <boost/beast/http/file_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/core/buffers_range.hpp>

#include <algorithm>
#include <utility>

#include "platform/http_file_body.h"
#include "platform/text.h"

namespace vek::http {

namespace bhttp = boost::beast::http;

HttpRequest MakeRequest(WireRequest& message, const std::string& peerIp, std::uint16_t peerPort,
                        bool secure) {
  HeaderList headers;
  for (const auto& field : message)
    headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return HttpRequest(std::string(message.method_string()), std::string(message.target()),
                     std::move(headers), std::move(message.body()), peerIp, peerPort, secure,
                     message.version());
}

namespace {

// A body of bytes shared with a cache: the serializer hands out slices of
// them where they lie, so an answer costs no copy and a large one goes out
// in several writes, between which the I/O thread serves other connections.
// A slice holds a file the static-file cache keeps whole (up to 256 KiB),
// so such an answer goes out with its header in one write where the socket
// takes it.
struct SharedBytesBody {
  using value_type = std::shared_ptr<const std::string>;
  static constexpr std::size_t kSlice = 256 * 1024;

  static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(const bhttp::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(boost::beast::error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      const std::size_t total = body_ ? body_->size() : 0;
      if (at_ >= total) return boost::none;
      const std::size_t n = std::min(kSlice, total - at_);
      const_buffers_type slice(body_->data() + at_, n);
      at_ += n;
      return std::make_pair(slice, at_ < total);
    }

   private:
    const value_type& body_;
    std::size_t at_ = 0;
  };
};

// Statuses whose answers never carry a body.
bool WithoutBody(int status) {
  return (status >= 100 && status < 200) || status == 204 || status == 304;
}

// A handler's reason phrase as the status line carries it: ISO-8859-1 (a
// character it lacks becomes "?"), without control characters, so the
// phrase can neither end the line nor start a header.
std::string ReasonOnWire(std::string_view utf8) {
  std::string out;
  for (char c : text::Utf8ToLatin1(utf8)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7F) out += c;
  }
  return out;
}

template <class Message>
void FillHeader(Message& m, const HttpResponse& r, bool keepAlive, unsigned version,
                const AnswerDefaults& defaults) {
  m.version(version);
  m.result(static_cast<unsigned>(r.status()));
  if (!r.reason().empty())
    m.reason(ReasonOnWire(r.reason()));
  else if (bhttp::obsolete_reason(m.result()) == "<unknown-status>")
    m.reason("Unknown");
  const std::string& server = r.serverName() ? *r.serverName() : defaults.serverName;
  if (!server.empty()) m.set(bhttp::field::server, server);
  const std::string type = r.ContentTypeHeader();
  if (!type.empty()) m.set(bhttp::field::content_type, type);
  for (const auto& [name, value] : r.headers()) {
    if (text::SameTextAscii(name, "Content-Length") ||
        text::SameTextAscii(name, "Transfer-Encoding") ||
        text::SameTextAscii(name, "Connection"))
      continue;
    m.insert(name, value);
  }
  if (m.find("X-Content-Type-Options") == m.end()) m.set("X-Content-Type-Options", "nosniff");
  if (!defaults.strictTransportSecurity.empty() && m.find("Strict-Transport-Security") == m.end())
    m.set("Strict-Transport-Security", defaults.strictTransportSecurity);
  m.keep_alive(keepAlive);
}

}  // namespace

WireResponse MakeResponse(HttpResponse& response, bool head, bool keepAlive, unsigned version,
                          const AnswerDefaults& defaults, bool fileBySendfile) {
  keepAlive = keepAlive && !response.closeConnection();
  auto file = response.TakeFile();
  const bool noBody = WithoutBody(response.status());

  if (head || noBody) {
    bhttp::response<bhttp::empty_body> m;
    FillHeader(m, response, keepAlive, version, defaults);
    if (!noBody)
      m.content_length(file ? file->body.size()
                       : response.latin1() && response.isText() ? response.WireBody().size()
                                                                 : response.text().size());
    return {bhttp::message_generator(std::move(m)), std::move(file), keepAlive};
  }
  if (const auto& shared = response.sharedBytes()) {
    bhttp::response<SharedBytesBody> m;
    FillHeader(m, response, keepAlive, version, defaults);
    m.body() = shared;
    m.prepare_payload();
    return {bhttp::message_generator(std::move(m)), nullptr, keepAlive};
  }
  if (file && fileBySendfile) {
    // The same header as with the file body below; the bytes follow.
    bhttp::response<bhttp::empty_body> m;
    FillHeader(m, response, keepAlive, version, defaults);
    const std::uint64_t size = file->body.size();
    m.content_length(size);
    WireResponse wire{bhttp::message_generator(std::move(m)), std::move(file), keepAlive};
    wire.sendFile = true;
    wire.fileSize = size;
    return wire;
  }
  if (file) {
    bhttp::response<bhttp::file_body> m;
    FillHeader(m, response, keepAlive, version, defaults);
    m.body() = std::move(file->body);
    m.prepare_payload();
    return {bhttp::message_generator(std::move(m)), std::move(file), keepAlive};
  }
  bhttp::response<bhttp::string_body> m;
  FillHeader(m, response, keepAlive, version, defaults);
  m.body() = response.TakeWireBody();  // taken, as the file is
  m.prepare_payload();
  const std::size_t bytes = m.body().size();
  WireResponse wire{bhttp::message_generator(std::move(m)), nullptr, keepAlive};
  wire.freed = memory::FreedMark(bytes);
  return wire;
}

PreparedAnswer::Headers PreparedHeaders(const PreparedAnswer& answer,
                                        const AnswerDefaults& defaults) {
  PreparedAnswer::Headers out;
  const HttpResponse& r = answer.response();
  for (const bool http11 : {false, true})
    for (const bool keepAlive : {false, true})
      for (const bool head : {false, true}) {
        // As MakeResponse has it: the field order of FillHeader, then the length.
        bhttp::response<bhttp::empty_body> m;
        FillHeader(m, r, keepAlive && !r.closeConnection(), http11 ? 11 : 10, defaults);
        m.content_length(answer.body().size());
        bhttp::serializer<false, bhttp::empty_body> sr(m);
        std::string& text = out[PreparedAnswer::Form(head, keepAlive, http11)];
        boost::beast::error_code ec;
        while (!ec && !sr.is_done())
          sr.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
            for (const auto b : boost::beast::buffers_range_ref(buffers))
              text.append(static_cast<const char*>(b.data()), b.size());
            sr.consume(boost::beast::buffer_bytes(buffers));
          });
        if (ec) throw boost::system::system_error(ec);
      }
  return out;
}

WireResponse MakeRefusal(int status, const std::string& body, unsigned version,
                         const AnswerDefaults& defaults, std::string_view reasonPhrase) {
  HttpResponse r;
  r.SetStatus(status, reasonPhrase);
  r.SetContentType("text/plain");
  r.SetText(body);
  r.SetCloseConnection();
  return MakeResponse(r, false, false, version, defaults);
}

}  // namespace vek::http
