// The login and site tests: a copy of the default installation in a
// temporary folder, a fresh demo database, the real HTTP server in the
// process with the road of logged-in and anonymous requests, and a client
// that talks to it over real sockets (from a chosen loopback address, with
// the session cookie).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "core/db_pool.h"
#include "core/loginactions.h"
#include "core/mdlanmeldung.h"
#include "core/pageproducer.h"
#include "core/pageservices.h"
#include "core/params.h"
#include "core/sessionlist.h"
#include "core/startbox.h"
#include "core/sitedispatch.h"
#include "core/webcontext.h"
#include "platform/http_server.h"
#include "platform/text.h"
#include "support/formencode.h"
#include "support/logcapture.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace logintest {

namespace fs = std::filesystem;

// One answer as the client saw it.
struct Answer {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string Header(const std::string& name) const {
    auto it = headers.find(vek::text::AsciiLower(name));
    return it == headers.end() ? std::string() : it->second;
  }
  // The value of the session cookie set by this answer, "" when none.
  std::string SessionCookie() const {
    for (auto [it, end] = headers.equal_range("set-cookie"); it != end; ++it) {
      const std::string prefix = std::string(vek::kSessionCookieName) + "=";
      if (it->second.rfind(prefix, 0) == 0) {
        const std::string rest = it->second.substr(prefix.size());
        return rest.substr(0, rest.find(';'));
      }
    }
    return {};
  }
};

// One request on a fresh connection from the given loopback address.
inline Answer Exchange(std::uint16_t port, std::string_view method, std::string_view target,
                       const std::string& body = {}, const std::string& cookie = {},
                       const std::string& fromIp = "127.0.0.1") {
  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.open(asio::ip::tcp::v4());
  socket.bind({asio::ip::make_address(fromIp), 0});
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  std::string raw(method);
  raw += " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!cookie.empty()) raw += "Cookie: " + std::string(vek::kSessionCookieName) + "=" + cookie + "\r\n";
  if (method == "POST") {
    raw += "Content-Type: application/x-www-form-urlencoded\r\n";
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  raw += "\r\n" + body;
  asio::write(socket, asio::buffer(raw));
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(1u << 26);
  http::read(socket, buffer, parser);
  auto res = parser.release();
  Answer a;
  a.status = static_cast<int>(res.result_int());
  for (const auto& field : res)
    a.headers.emplace(vek::text::AsciiLower(std::string(field.name_string())), std::string(field.value()));
  a.body = res.body();
  return a;
}

// The road of a request as the service's dispatcher runs it, from the export
// on, with the handlers under test.
inline void Road(vek::http::HttpRequest& rq, vek::http::HttpResponse& rs) {
  using vek::GetParam;
  const vek::WebContext ctx = vek::CurrentWebContext();
  if (!GetParam("export", rq).empty()) {
    vek::Showexport(rq, rs, nullptr);
    return;
  }
  std::shared_ptr<vek::WebSession> session;
  if (rq.hasCookie(vek::kSessionCookieName))
    session = ctx.sessions->Find(rq.cookie(vek::kSessionCookieName), rq.peerIp());
  const bool service = rq.path().find("service.html") != std::string::npos;
  const std::string action = GetParam("action", rq);
  if (session && service) {
    if (!GetParam("showsite", rq).empty() || !GetParam("ajax", rq).empty()) {
      vek::Showsite(rq, rs, session.get());
    } else if (action == "anmelden") {
      if (!GetParam("showmyeinsatz", rq).empty()) {
        vek::Showmyeinsatz(rq, rs, session.get());
      } else {
        rs.Redirect("service.html?showsite=start");
        vek::Showsiteintern("start", "", rq, rs, session.get());
      }
    } else if (!action.empty()) {
      vek::DoLoginAction(rq, rs, session.get());
    } else if (!GetParam("showlagesite", rq).empty() || !GetParam("ajaxlage", rq).empty()) {
      vek::Showlagesite(rq, rs, session.get());
    } else {
      rs.SetStatus(404);
    }
    return;
  }
  if (session) {
    rs.SetStatus(404);
    return;
  }
  if (action == "anmelden" && service) {
    vek::Login(rq, rs);
  } else if (!GetParam("ajax", rq).empty()) {
    rs.SetText("Session abgelaufen.");
  } else if (!GetParam("ajaxlage", rq).empty()) {
    rs.SetText("Timeout");
  } else {
    vek::AnswerLoginPage(rq, rs, "");
  }
}

// A copy of install/ with vekweb.ini on the database, the context, the
// server. One database per test suite; every test starts with an empty
// login journal and the demo passwords.
class LoginSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vek::DbLibraryInit();
    db_ = new vektest::TestDatabase({.schema = true, .demo = true});
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }

  void SetUp() override {
    fs::copy(fs::path(VEK_SOURCE_DIR) / "install", dir_.path(), fs::copy_options::recursive);
    db_->WriteIni(dir_.path());
    db_->Exec("DELETE FROM USER_LOGINS");
    db_->Exec("UPDATE LF_FUNKTIONEN SET USERACTIVE=0, LAST_USER=NULL, LAST_ACTIVE=NULL");
    db_->Exec("UPDATE BENUTZER SET PASSWORT=MD5(CONCAT('V4!', LOWER(BENUTZERNAME), ':', "
              "IF(BENUTZERNAME='admin','admin','vek'), '*+7'))");
    UseContext(true, "");
    // The collection-point pass, as the service installs it (the UHS
    // start page includes the view it names).
    auto services = std::make_shared<vek::PageServices>();
    services->replaceuhs = [](const std::string& text, vek::WebSession* session) {
      return vek::replaceuhs(text, session, false, "");
    };
    vek::SetPageServices(services);
    StartServer();
  }

  void TearDown() override {
    if (server_) server_->Stop();
    server_.reset();
    vek::ResetWebContext();
    vek::SetPageServices(nullptr);
    vek::SiteModuleHooks() = {};
  }

  void UseContext(bool checkIp, const std::string& regex) {
    sessions_ = std::make_shared<vek::SessionList>(checkIp);
    vek::WebContext ctx;
    ctx.programFolder = dir_.path();
    ctx.iniFile = dir_.path() / "vekweb.ini";
    ctx.sessions = sessions_;
    ctx.regexPassword = regex;
    ctx.pool = &db_->pool();
    vek::SetWebContext(ctx);
  }

  void StartServer() {
    server_ = std::make_unique<vek::http::HttpServer>(vektest::LoopbackServerSettings(8), &Road);
    server_->Start();
  }

  std::uint16_t port() const { return server_->port(); }

  Answer Post(const std::vector<std::pair<std::string, std::string>>& form,
              const std::string& cookie = {}, const std::string& fromIp = "127.0.0.1") {
    return Exchange(port(), "POST", "/service.html", vektest::FormEncode(form), cookie, fromIp);
  }
  Answer Get(const std::string& target, const std::string& cookie = {},
             const std::string& fromIp = "127.0.0.1") {
    return Exchange(port(), "GET", target, {}, cookie, fromIp);
  }
  Answer LoginAs(const std::string& user, const std::string& password, const std::string& funktion,
                 std::vector<std::pair<std::string, std::string>> extra = {},
                 const std::string& fromIp = "127.0.0.1") {
    std::vector<std::pair<std::string, std::string>> form = {
        {"action", "anmelden"}, {"benutzer", user}, {"passwort", password}, {"funktion", funktion}};
    form.insert(form.end(), extra.begin(), extra.end());
    return Post(form, {}, fromIp);
  }

  // Writes a file below the installation copy (for example a changed
  // showsite.dat).
  void WriteFile(const std::string& relative, const std::string& text) { dir_.Write(relative, text); }

  std::string Scalar(const std::string& sql) { return db_->Scalar(sql); }

  void ClearSessions() {
    sessions_->ForEach([&](const std::shared_ptr<vek::WebSession>& s) { sessions_->Remove(s->id()); });
  }

  static inline vektest::TestDatabase* db_ = nullptr;
  vektest::TempDir dir_;
  std::shared_ptr<vek::SessionList> sessions_;
  std::unique_ptr<vek::http::HttpServer> server_;
};

}  // namespace logintest
