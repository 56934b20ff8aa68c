// The file body of a response, shared by the response and the server only.
#pragma once

#include <filesystem>
#include <system_error>

#include <boost/beast/http/file_body.hpp>

#include "platform/http_response.h"

namespace vek::http {

struct HttpResponse::OpenFile {
  boost::beast::http::file_body::value_type body;
  std::filesystem::path removeWhenDone;

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (body.is_open()) {
      boost::beast::error_code ec;
      body.file().close(ec);
    }
    if (!removeWhenDone.empty()) {
      std::error_code ec;
      std::filesystem::remove(removeWhenDone, ec);
    }
  }
};

}  // namespace vek::http
