// Between the server's Beast messages and the handlers' request and response
// objects. Used by the server only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/message_generator.hpp>
#include <boost/beast/http/string_body.hpp>

#include "platform/http_request.h"
#include "platform/http_file_body.h"
#include "platform/http_prepared.h"
#include "platform/http_response.h"
#include "platform/memorytrim.h"

namespace vek::http {

using WireRequest = boost::beast::http::request<boost::beast::http::string_body>;

// The request object of a received message (the body is moved out of it).
HttpRequest MakeRequest(WireRequest& message, const std::string& peerIp, std::uint16_t peerPort,
                        bool secure);

// An answer ready to be written. file keeps a file that is to be removed
// once the answer has gone out.
struct WireResponse {
  boost::beast::http::message_generator message;
  std::unique_ptr<HttpResponse::OpenFile> file;
  bool keepAlive;
  // message is the header alone: the file's bytes follow from the kernel
  // (sendfile), fileSize of them.
  bool sendFile = false;
  std::uint64_t fileSize = 0;
  std::uint64_t fileSent = 0;
  // Reports a large body as freed once the answer is done with; the trim
  // comes a moment later, when the message with the bytes has gone too.
  memory::FreedMark freed{};
};

// Headers every answer of the server carries unless the handler set them:
// the "Server" header (empty: none), X-Content-Type-Options "nosniff", and
// Strict-Transport-Security when the value is not empty (own TLS).
struct AnswerDefaults {
  std::string serverName = "Server";
  std::string strictTransportSecurity;
};

// The answer for a response object. head: headers only, with the length the
// body would have. keepAlive: the request asked for it (the response may
// still close). The response's body and file are taken over. fileBySendfile:
// a file body is left to the connection to send from the file (plain TCP only).
WireResponse MakeResponse(HttpResponse& response, bool head, bool keepAlive, unsigned version,
                          const AnswerDefaults& defaults, bool fileBySendfile = false);

// The header forms of a prepared answer, each the bytes of the header that
// MakeResponse gives for its response in that form.
PreparedAnswer::Headers PreparedHeaders(const PreparedAnswer& answer,
                                        const AnswerDefaults& defaults);

// A short answer of the server itself (431, 413, 400, 401, 503): the text as
// body (or, with a reason phrase given, that phrase and no body), the
// connection closed afterwards.
WireResponse MakeRefusal(int status, const std::string& body, unsigned version,
                         const AnswerDefaults& defaults, std::string_view reasonPhrase = {});

}  // namespace vek::http
