// Pieces of the service host that need no server: the image source of the
// HTML renderer with the wiki-folder containment, and the systemd unit text.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/mainloop.h"
#include "platform/paths.h"
#include "service/systemdunit.h"
#include "service/vekweb_srv.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "lf20";
const std::string kJpeg = "\xFF\xD8\xFF\xE0jpeg";

class ImageSource : public ::testing::Test {
 protected:
  void SetUp() override {
    oldFolder_ = vek::paths::ProgramFolder();
    vek::paths::SetProgramFolder(dir_.path());
    dir_.Write("wiki/Fahrzeuge/lf20.png", kPng);
    dir_.Write("geheim.png", kPng);
    dir_.Write("logo.jpg", kJpeg);
    dir_.Write("vekweb.ini", "[Database]\r\nPasswort=geheim\r\n");
    dir_.Write("andereswiki/Kat/bild.png", kPng);
    service_ = std::make_unique<vek::Tvekwebservice>(loop_);
  }
  void TearDown() override {
    service_.reset();
    vek::paths::SetProgramFolder(oldFolder_);
  }

  vektest::TempDir dir_;
  fs::path oldFolder_;
  vek::MainLoop loop_;
  std::unique_ptr<vek::Tvekwebservice> service_;
};

TEST_F(ImageSource, WikiSourcesAndFiles) {
  vektest::LogCapture log;
  struct Case {
    std::string src;
    std::optional<std::string> bytes;
  };
  const std::vector<Case> cases = {
      {"/wikifile/Fahrzeuge:lf20.png?wikifile=Fahrzeuge:lf20.png", kPng},
      {"/WikiFile/fahrzeuge:LF20.png?wikifile=x", kPng},  // names without case, as on Windows
      {"/wikifile/..:geheim.png?wikifile=..:geheim.png", std::nullopt},  // out of the wiki folder
      {"/wikifile/Fahrzeuge:../../geheim.png?x", std::nullopt},
      {"/wikifile/Fahrzeuge:lf20.png", std::nullopt},  // without "?" no file is named
      {"logo.jpg", kJpeg},                             // beside the program
      {(dir_.path() / "logo.jpg").string(), kJpeg},
      {"vekweb.ini", std::nullopt},  // not a picture
      {"fehlt.png", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    log.Mark();
    EXPECT_EQ(service_->htmlvImageRequest(c.src), c.bytes);
    const std::string lines = log.SinceMark();
    if (c.bytes) {
      EXPECT_EQ(lines, "");
    } else {
      EXPECT_NE(lines.find("| EMERGENCY | Fehler bei Imagerequest. ("), std::string::npos) << lines;
    }
  }
  // A file that is not a picture is not echoed into the log.
  EXPECT_EQ(log.Text().find("Passwort=geheim"), std::string::npos);
}

TEST_F(ImageSource, WikiFolderFromTheSettings) {
  service_->ini = std::make_unique<vek::IniFile>(dir_.path() / "vekweb.ini");
  service_->ini->WriteString("Wiki", "dir", "andereswiki");
  EXPECT_EQ(service_->htmlvImageRequest("/wikifile/Kat:bild.png?wikifile=Kat:bild.png"), kPng);
  EXPECT_EQ(service_->htmlvImageRequest("/wikifile/Fahrzeuge:lf20.png?wikifile=x"), std::nullopt);
}

TEST(SystemdUnit, ExecStartQuotesTheWords) {
  const std::string text = vek::systemd::UnitText("/opt/vek web/vekweb", "/srv/vek \"100%\"\\x");
  EXPECT_NE(
      text.find("\nExecStart=\"/opt/vek web/vekweb\" --dir \"/srv/vek \\\"100%%\\\"\\\\x\"\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\nWorkingDirectory=/srv/vek \"100%%\"\\x\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nDescription=Service-Anwendung für VEKweb.\n"), std::string::npos);
  EXPECT_THROW(vek::systemd::UnitText("/opt/vekweb", "/srv/a\nExecStartPre=/bin/rm"),
               std::runtime_error);
}

TEST(SystemdUnit, AFailedServiceIsStartedAgainSoon) {
  // The keys of the [Service] section.
  const std::string text = vek::systemd::UnitText("/opt/vekweb", "/srv/vek");
  const std::size_t from = text.find("\n[Service]\n"), to = text.find("\n[", from + 1);
  ASSERT_NE(from, std::string::npos) << text;
  std::map<std::string, std::string> keys;
  std::istringstream lines(text.substr(from, to - from));
  for (std::string line; std::getline(lines, line);)
    if (const std::size_t eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  // A crash or an error exit brings it back; a stop on purpose does not.
  EXPECT_EQ(keys["Restart"], "on-failure");
  ASSERT_TRUE(keys.count("RestartSec")) << text;
  const int seconds = std::stoi(keys["RestartSec"]);
  EXPECT_GE(seconds, 1);
  EXPECT_LE(seconds, 5);
  // Readiness comes from the service itself, so a restart counts as done
  // only once the new process serves.
  EXPECT_EQ(keys["Type"], "notify");
}

// LimitNOFILE as the connection caps of vekweb.ini need it, never below
// the floor; caps out of their range (the service will not start) give
// what the defaults need.
TEST(SystemdUnit, TheOpenFileLimitFollowsTheConnectionCaps) {
  struct Case {
    std::string ini;
    std::uint64_t limit;
  };
  const std::vector<Case> cases = {
      {"", vek::systemd::kMinOpenFiles},
      {"[HTTP-Server]\r\nHTTPVerbindungen=100000\r\nWebSocketVerbindungen=50000\r\n",
       100000 + 50000 + 1024},
      {"[HTTP-Server]\r\nHTTPVerbindungen=0\r\nWebSocketVerbindungen=900000\r\n",
       vek::systemd::kMinOpenFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    vektest::TempDir dir;
    const fs::path ini = dir.Write("vekweb.ini", c.ini);
    const auto account = vek::systemd::AccountFromIni(ini);
    EXPECT_EQ(account.openFiles, c.limit);
    const std::string text = vek::systemd::UnitText("/opt/vekweb", "/srv/vek", account);
    EXPECT_NE(text.find("\nLimitNOFILE=" + std::to_string(c.limit) + "\n"), std::string::npos)
        << text;
  }
}

TEST(SystemdUnit, NotifyNeedsTheSocket) {
  unsetenv("NOTIFY_SOCKET");
  EXPECT_FALSE(vek::systemd::Notify("READY=1"));
}

}  // namespace
