// WebSocket handshakes on the vekweb program: with the interface off every
// upgrade is refused with 503 "Die Schnittstelle ist nicht aktiv." before
// the upgrade and logged; with it on, a token that does not verify is
// refused with 401.
#include <gtest/gtest.h>

#include <string>

#include "service_fixture.h"
#include "support/testdatabase.h"

namespace {

using namespace servicetest;

// A WebSocket upgrade request with the given extra header lines.
Answer Upgrade(std::uint16_t port, const std::string& target, const std::string& extra) {
  namespace net = boost::asio;
  namespace bhttp = boost::beast::http;
  net::io_context io;
  net::ip::tcp::socket socket(io);
  socket.connect({net::ip::make_address("127.0.0.1"), port});
  const std::string raw = "GET " + target +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                          extra + "\r\n";
  net::write(socket, net::buffer(raw));
  boost::beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  bhttp::read(socket, buffer, parser);
  auto m = parser.release();
  Answer a;
  a.status = static_cast<int>(m.result_int());
  a.reason = std::string(m.reason());
  a.body = m.body();
  return a;
}

TEST(ServiceWebSocket, HandshakesRefused) {
  vektest::TestDatabase db;
  {
    RunFolder run;
    db.WriteIni(run.path());
    run.Set("HTTP-Server", "Port", "0");
    Vekweb vekweb(run);
    ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
    for (const std::string& auth : {std::string("Authorization: Bearer abc.def.ghi\r\n"),
                                    std::string()}) {
      const Answer a = Upgrade(vekweb.port(), "/?token=abc", auth);
      EXPECT_EQ(a.status, 503);
      EXPECT_EQ(a.reason, "Die Schnittstelle ist nicht aktiv.");
      EXPECT_EQ(a.body, "");
    }
    EXPECT_TRUE(run.WaitForLog("[DEBUG] [Websocket] API ist nicht aktiviert"));
    EXPECT_EQ(vekweb.Stop(), 0);
    // Both refusals: the service's log writes the second of two equal lines
    // within a second as the count line (at the latest when it closes).
    const auto lines = LinesWith(run.Log(), "[DEBUG] [Websocket] API ist nicht aktiviert");
    ASSERT_EQ(lines.size(), 2u) << run.Log();
    EXPECT_NE(lines[1].find("Meldung 1x wiederholt: "), std::string::npos) << lines[1];
  }
  {
    RunFolder run;
    db.WriteIni(run.path());
    run.Set("HTTP-Server", "Port", "0");
    run.Set("API", "Aktiv", "1");
    Vekweb vekweb(run);
    ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
    const Answer bearer = Upgrade(vekweb.port(), "/", "Authorization: Bearer abc.def.ghi\r\n");
    EXPECT_EQ(bearer.status, 401);
    EXPECT_EQ(bearer.body, "Authentication failed");
    const Answer url = Upgrade(vekweb.port(), "/?token=abc.def.ghi", "");
    EXPECT_EQ(url.status, 401);
    EXPECT_TRUE(run.WaitForLog(
        "[DEBUG] [Websocket] Websocketanfrage konnte nicht authentifiziert werden"));
    EXPECT_EQ(run.Log().find("abc.def.ghi"), std::string::npos);  // tokens never logged
    EXPECT_EQ(vekweb.Stop(), 0);
  }
}

}  // namespace
