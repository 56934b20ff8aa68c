// Settings of an HTTP server for a test: on 127.0.0.1, on a free port the
// system picks (HttpServer::port() tells it after Start), with the given
// number of worker threads.
#pragma once

#include "platform/http_server.h"

namespace vektest {

inline vek::http::HttpServerSettings LoopbackServerSettings(unsigned workerThreads = 8) {
  vek::http::HttpServerSettings s;
  s.bindAddress = "127.0.0.1";
  s.port = 0;
  s.workerThreads = workerThreads;
  return s;
}

}  // namespace vektest
