// A small server for the WebSocket tests: the HTTP server with an
// authentication hook and events on a main loop. It prints "PORT n" once it
// listens and one line per event; it ends when its stdin closes.
//
//   ws_test_server [--tls cert key]
//
// Admitted: "Authorization: Bearer good" or a target with "token=good";
// a target beginning "/off" is refused with "API ist nicht aktiv", all
// others with "Authentication failed". "channel=NAME" in the target
// subscribes the connection to NAME. Messages:
//   whoami              -> "GUID <guid>"
//   send <guid> <text>  -> <text> to that connection; "SENT" or "UNKNOWN" back
//   broadcast <text>    -> <text> to every connection
//   channel <n> <text>  -> <text> to the connections of channel n
//   burst <n>           -> "m0".."m<n-1>" sent from another thread
//   close               -> closes with code 4000, reason "tschuess"
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/http_server.h"
#include "platform/mainloop.h"
#include "platform/tls_context.h"

namespace {

std::mutex outMutex;

void Say(const std::string& line) {
  std::lock_guard lock(outMutex);
  std::cout << line << std::endl;
}

std::string Rest(const std::string& text, std::size_t words) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < words && pos != std::string::npos; ++i) {
    pos = text.find(' ', pos);
    if (pos != std::string::npos) ++pos;
  }
  return pos == std::string::npos ? std::string() : text.substr(pos);
}

std::string Word(const std::string& text, std::size_t index) {
  const std::string rest = Rest(text, index);
  return rest.substr(0, rest.find(' '));
}

}  // namespace

int main(int argc, char** argv) {
  vek::http::HttpServerSettings settings;
  settings.bindAddress = "127.0.0.1";
  settings.port = 0;
  settings.workerThreads = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--tls" && i + 2 < argc) {
      vek::http::TlsFiles files;
      files.certificate = argv[++i];
      files.privateKey = argv[++i];
      settings.tls = std::make_shared<vek::http::TlsContext>(files);
    }
  }

  vek::MainLoop loop;
  vek::http::HttpServer server(settings, [](vek::http::HttpRequest&, vek::http::HttpResponse& res) {
    res.SetText("kein WebSocket");
  });
  std::vector<std::thread> senders;
  std::mutex sendersMutex;

  auto where = [&loop] { return loop.InLoopThread() ? "loop" : "other"; };
  vek::http::WebSocketHooks hooks;
  hooks.eventLoop = &loop;
  hooks.authenticate = [&](const vek::http::HttpRequest& req, const std::string& guid,
                           vek::http::WebSocketRefusal& refusal) {
    Say("AUTH " + guid + " " + req.target() + " " + where());
    const std::string& t = req.target();
    if (const auto c = t.find("channel="); c != std::string::npos)
      server.Subscribe(guid, t.substr(c + 8, t.find('&', c) - c - 8));
    if (req.authorization() == std::make_pair(std::string("Bearer"), std::string("good")) ||
        t.find("token=good") != std::string::npos)
      return true;
    refusal.reason = t.rfind("/off", 0) == 0 ? "API ist nicht aktiv" : "Authentication failed";
    return false;
  };
  hooks.onConnect = [&](const std::string& guid) {
    Say("CONNECT " + guid + " " + where());
    server.Send(guid, "WELCOME " + guid);
  };
  hooks.onMessage = [&](const std::string& guid, const std::string& text) {
    Say("MESSAGE " + guid + " " + text + " " + where());
    const std::string verb = Word(text, 0);
    if (verb == "whoami") {
      server.Send(guid, "GUID " + guid);
    } else if (verb == "send") {
      const bool known = server.Send(Word(text, 1), Rest(text, 2));
      server.Send(guid, known ? "SENT" : "UNKNOWN");
    } else if (verb == "broadcast") {
      server.Broadcast(Rest(text, 1));
    } else if (verb == "channel") {
      server.BroadcastChannel(Word(text, 1), Rest(text, 2));
    } else if (verb == "burst") {
      const int n = std::stoi(Word(text, 1));
      std::lock_guard lock(sendersMutex);
      senders.emplace_back([&server, guid, n] {
        for (int i = 0; i < n; ++i) server.Send(guid, "m" + std::to_string(i));
      });
    } else if (verb == "close") {
      server.Close(guid, 4000, "tschuess");
    }
  };
  hooks.onDisconnect = [&](const std::string& guid, int code) {
    Say("DISCONNECT " + guid + " " + std::to_string(code) + " " + where() + " " +
        (server.HasWebSocket(guid) ? "listed" : "unlisted"));
  };
  hooks.onError = [&](const std::string& guid, const std::string& error) {
    Say("ERROR " + guid + " " + error + " " + where());
  };
  server.SetWebSocketHooks(hooks);
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  Say("PORT " + std::to_string(server.port()));

  std::thread stdinWatch([&loop] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    loop.Stop();
  });
  loop.Run();
  stdinWatch.join();
  {
    std::lock_guard lock(sendersMutex);
    for (auto& t : senders) t.join();
  }
  server.Stop();
  return 0;
}
