// Test server for tests/service/test_wsevents.py: the service's WebSocket
// event handlers on the real HTTP server, without the rest of the service.
//   wsevents_server --key KEY [--api 0|1] [--debug LEVEL] [--keepalive MS]
//                   [--urltoken TEXT] [--peruser N] [--maxmessage BYTES]
// Prints "PORT n" once listening; GET /registry answers the registered
// Guids, one a line; GET /channel?NAME sends "an NAME" to that channel. Log lines go to stderr. Ends when stdin closes.
#include <chrono>
#include <iostream>
#include <string>

#include "api/jwt.h"
#include "api/wsregistry.h"
#include "platform/http_server.h"
#include "platform/mainloop.h"
#include "service/wsevents.h"

int main(int argc, char** argv) {
  std::string key;
  bool api = true;
  int debug = 0;
  long keepAliveMs = 30000;
  std::string urlToken;
  std::size_t perUser = 0;
  std::size_t maxMessage = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--key") key = argv[i + 1];
    else if (arg == "--api") api = std::string(argv[i + 1]) != "0";
    else if (arg == "--debug") debug = std::stoi(argv[i + 1]);
    else if (arg == "--keepalive") keepAliveMs = std::stol(argv[i + 1]);
    else if (arg == "--urltoken") urlToken = argv[i + 1];
    else if (arg == "--peruser") perUser = std::stoul(argv[i + 1]);
    else if (arg == "--maxmessage") maxMessage = std::stoul(argv[i + 1]);
  }
  vek::SetJWTKeySource([key] { return key; });

  vek::MainLoop loop;
  vek::WsRegistry registry;
  vek::http::HttpServerSettings settings;
  settings.bindAddress = "127.0.0.1";
  settings.port = 0;
  settings.workerThreads = 8;
  std::shared_ptr<vek::http::HttpServer> server;
  server = std::make_shared<vek::http::HttpServer>(
      settings, [&registry, &server](vek::http::HttpRequest& req, vek::http::HttpResponse& res) {
        if (req.path() == "/registry") {
          std::string out;
          registry.ForEach([&](const vek::TwsConnection& c) {
            out += c.Guid + " " + c.Benutzername + " " + c.Benutzerrolle + "\n";
          });
          res.SetContentType("text/plain");
          res.SetText(out);
        } else if (req.path() == "/channel") {
          // /channel?Kreis-B sends "an Kreis-B" to that channel.
          server->BroadcastChannel(req.query(), "an " + req.query());
          res.SetText("ok");
        } else {
          res.SetStatus(404);
        }
      });

  vek::WsEventContext ctx;
  ctx.apiActive = [api] { return api; };
  ctx.debugLevel = [debug] { return debug; };
  ctx.server = [server] { return server; };
  ctx.registry = &registry;
  ctx.post = [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); };
  ctx.urlToken = [urlToken] { return urlToken; };
  ctx.connectionsPerUser = [perUser] { return perUser; };
  ctx.messageLimit = [maxMessage] { return maxMessage; };
  ctx.processMessage = [](const std::string& guid, const std::string& text) {
    std::cout << "MESSAGE " << guid << " " << text << std::endl;
  };
  vek::WebSocketEvents events(std::move(ctx));
  server->SetWebSocketHooks(events.Hooks(&loop));
  loop.AddTimer(std::chrono::milliseconds(keepAliveMs), [&events] { events.tmrKeepAliveTimer(); },
                api);
  loop.Start();
  server->Start();
  std::cout << "PORT " << server->port() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server->Stop();
  loop.Stop();
  return 0;
}
