// Fragments that pages reload every few seconds answer 304 without a body
// when they have not changed: the ETag is a digest of the answer's text, and
// a request whose If-None-Match names it gets the status alone.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// "\"" + 32 hexadecimal digits + "\"": the first half of the text's SHA-256.
std::string ContentETag(std::string_view text);

// Sets the ETag of the response's text; when the request already holds it
// (one of the tags of If-None-Match, or "*"), the answer becomes 304 with
// an empty body. True when it did.
bool AnswerNotModified(const http::HttpRequest& request, http::HttpResponse& response);

}  // namespace vek
