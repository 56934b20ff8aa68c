// Whether the session cookie gets "Secure": the context's fixed flag, or the
// setting the service reads when a login asks for it, read anew at each
// login; requests that set no cookie never read it.
#include <atomic>
#include <memory>
#include <string>

#include "login_fixture.h"
#include "platform/ini.h"

namespace logintest {
namespace {

class TlsCookie : public LoginSuite {
 protected:
  // The context as the service gives it: the flag read from vekweb.ini on
  // demand, the reads counted.
  void UseSettingFromIni() {
    vek::WebContext ctx = vek::CurrentWebContext();
    const fs::path ini = ctx.IniPath();
    auto reads = reads_;
    ctx.readTls = [ini, reads] {
      ++*reads;
      return vek::IniFile(ini).ReadBool("HTTP-Server", "SSL-Proxy", false);
    };
    vek::SetWebContext(ctx);
  }
  void SetProxy(bool on) {
    vek::IniFile(vek::CurrentWebContext().IniPath()).WriteBool("HTTP-Server", "SSL-Proxy", on);
  }
  std::shared_ptr<std::atomic<int>> reads_ = std::make_shared<std::atomic<int>>(0);
};

constexpr const char* kPlain = "HttpOnly; SameSite=Lax";
constexpr const char* kSecure = "HttpOnly; SameSite=Lax; Secure";

std::string Attributes(const Answer& a) {
  const std::string cookie = a.Header("Set-Cookie");
  const auto semicolon = cookie.find("; ");
  return semicolon == std::string::npos ? std::string() : cookie.substr(semicolon + 2);
}

TEST_F(TlsCookie, TheSettingIsReadAtEachLoginAndOnlyThere) {
  SetProxy(false);
  UseSettingFromIni();
  const Answer first = LoginAs("einsatzleiter", "vek", "ELW 1");
  ASSERT_EQ(first.status, 302);
  EXPECT_EQ(Attributes(first), kPlain);
  EXPECT_EQ(reads_->load(), 1);

  // Pages and the login page set no cookie and leave the setting alone.
  const Answer page = Get("/service.html?showsite=einsatzliste", first.SessionCookie());
  EXPECT_NE(page.body.find("<h2>Einsatzübersicht</h2>"), std::string::npos);
  EXPECT_EQ(Get("/service.html").status, 200);
  EXPECT_EQ(reads_->load(), 1);

  SetProxy(true);  // changed while the service runs: the next login sees it
  const Answer second = LoginAs("einsatzleiter", "vek", "ELW 1");
  ASSERT_EQ(second.status, 302);
  EXPECT_EQ(Attributes(second), kSecure);
  EXPECT_EQ(reads_->load(), 2);
}

TEST_F(TlsCookie, TheFixedFlagNeedsNoSetting) {
  vek::WebContext ctx = vek::CurrentWebContext();
  ctx.tls = true;
  vek::SetWebContext(ctx);
  const Answer a = LoginAs("einsatzleiter", "vek", "ELW 1");
  ASSERT_EQ(a.status, 302);
  EXPECT_EQ(Attributes(a), kSecure);
}

}  // namespace
}  // namespace logintest
