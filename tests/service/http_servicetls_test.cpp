// The service's own TLS from ssl.cer and ssl.key, and with root.cer a
// required client certificate; curl with a test CA made by openssl is the
// client. Also /INSTALL and /UNINSTALL of the systemd unit.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "service_fixture.h"

namespace {

using namespace servicetest;

// Lets openssl build a short-lived CA with a server and a client certificate, runs vekweb with
// them and judges each handshake by curl's exit code and body. TestCa does its work in the
// constructor, so the files exist as soon as the object does, and the TLS test copies them into
// the run folder before the start. The unit test needs no certificates: it calls the program with
// /INSTALL and /UNINSTALL on a temporary unit folder and checks the unit's text and the mode and
// group of vekweb.ini.
class TestCa {
 public:
  TestCa() {
    // The CA comes first because both Sign calls read ca.cer and ca.key. With -nodes the keys are
    // stored without a passphrase, so openssl does not stop to ask for one.
    Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", Path("ca.key"), "-out", Path("ca.cer"), "-days", "2", "-subj", "/CN=Test-CA"});
    Sign("ssl", "/CN=127.0.0.1", "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n", 2);
    Sign("client", "/CN=Leitstelle", "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n", 3);
  }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

 private:
  void Run(const std::vector<std::string>& args) {
    if (vektest::RunProgram("openssl", args).status != 0)
      throw std::runtime_error("openssl failed: " + args[0]);
  }
  void Sign(const std::string& name, const std::string& subject, const std::string& ext,
            int serial) {
    // Two steps: first a new key and a request for the subject, then the CA's signature on that
    // request. The extensions enter at the signing step, through the .ext file.
    Run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         Path(name + ".key"), "-out", Path(name + ".csr"), "-subj", subject});
    dir_.Write(name + ".ext", ext);
    Run({"x509", "-req", "-in", Path(name + ".csr"), "-CA", Path("ca.cer"), "-CAkey",
         Path("ca.key"), "-set_serial", std::to_string(serial), "-days", "2", "-out",
         Path(name + ".cer"), "-extfile", Path(name + ".ext")});
  }
  vektest::TempDir dir_;
};

// curl's exit code and the body.
vektest::RunResult Curl(const TestCa& ca, std::uint16_t port, std::vector<std::string> extra = {}) {
  // --cacert makes curl check the server against the test CA. If --max-time runs out, curl ends
  // with a code other than 0, which counts as a failed request.
  std::vector<std::string> args{"-s", "--max-time", "10", "--cacert", ca.Path("ca.cer")};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("https://127.0.0.1:" + std::to_string(port) + "/css/vekweb.css");
  return vektest::RunProgram("curl", args);
}

TEST(ServiceTls, OwnTlsWithAndWithoutClientCertificates) {
  ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  TestCa ca;
  // Comparing with the file in the source tree shows that the whole content came through, not just
  // that a handshake worked.
  const std::string css = vektest::ReadFile(SourceDir() / "install/html/css/vekweb.css");
  for (bool withRoot : {false, true}) {
    SCOPED_TRACE(withRoot ? "root.cer" : "no root.cer");
    RunFolder run;
    run.Set("HTTP-Server", "Port", "0");
    run.Set("HTTP-Server", "SSL", "1");
    fs::copy_file(ca.Path("ssl.cer"), run.path() / "ssl.cer");
    fs::copy_file(ca.Path("ssl.key"), run.path() / "ssl.key");
    // The CA that signed client.cer becomes the root. The presence of this file is the only
    // difference between the two rounds.
    if (withRoot) fs::copy_file(ca.Path("ca.cer"), run.path() / "root.cer");
    Vekweb vekweb(run);
    ASSERT_TRUE(vekweb.WaitStarted()) << run.Log();
    const std::uint16_t port = vekweb.port();
    const std::string log = run.Log();
    EXPECT_EQ(LinesWith(log, "SSL Verschlüsselung ist nicht aktiv").size(), 0u);
    EXPECT_EQ(LinesWith(log,
                        "| Info      | Root-Zertifikat hinterlegt, VEKweb erfordert für die "
                        "Nutzung ein passendes Client-Zertifikat.")
                  .size(),
              withRoot ? 1u : 0u);

    const auto plain = Curl(ca, port);
    // Has to succeed in both rounds: a client certificate nobody asked for does no harm.
    const auto withClient =
        Curl(ca, port, {"--cert", ca.Path("client.cer"), "--key", ca.Path("client.key")});
    // --tlsv1.2 alone sets only the lowest version; --tls-max keeps curl from going up to 1.3. In
    // the round without root.cer this is the only difference from the plain call that succeeds, so
    // the refusal there is due to the version.
    const auto tls12 = Curl(ca, port, {"--tlsv1.2", "--tls-max", "1.2"});
    EXPECT_EQ(withClient.status, 0);
    EXPECT_EQ(withClient.out, css);
    if (withRoot) {
      EXPECT_NE(plain.status, 0);  // no client certificate: refused
      EXPECT_EQ(plain.out, "");
    } else {
      EXPECT_EQ(plain.status, 0);
      EXPECT_EQ(plain.out, css);
    }
    EXPECT_NE(tls12.status, 0);  // TLS 1.3 only
    EXPECT_EQ(vekweb.Stop(), 0);
  }
}

TEST(ServiceUnit, InstallAndUninstallTheSystemdUnit) {
  vektest::TempDir units;
  RunFolder run;
  const fs::path unit = units.path() / "vekwebservice.service";

  auto r = vektest::RunProgram(VekwebBinary(), {"--dir", run.path().string(), "/INSTALL",
                                                "--unit-dir", units.path().string()});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string text = vektest::ReadFile(unit);
  EXPECT_NE(text.find("\nDescription=Service-Anwendung für VEKweb.\n"), std::string::npos) << text;
  // The unit holds the resolved path of the program and the run folder, each in quotes, so that
  // spaces in them do not split the arguments.
  EXPECT_NE(text.find("\nExecStart=\"" + fs::canonical(VekwebBinary()).string() + "\" --dir \"" +
                      run.path().string() + "\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nType=notify\n"), std::string::npos);
  // Not as root: the account of the settings (default vekweb), and for the
  // installation's port 8080 no capability at all.
  EXPECT_NE(text.find("\nUser=vekweb\nGroup=vekweb\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nCapabilityBoundingSet=\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("AmbientCapabilities"), std::string::npos) << text;

  // Removing the unit needs only the unit folder, not the run folder.
  r = vektest::RunProgram(VekwebBinary(), {"/UNINSTALL", "--unit-dir", units.path().string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(fs::exists(unit));

  // The account from the settings; vekweb.ini is left to its owner and the
  // service's group, no one else reads the database password.
  {
    // The test's own group is used because a process may give its files to a group it belongs to
    // without being root.
    const std::string group = getgrgid(getgid())->gr_name;
    run.Set("Dienst", "Benutzer", "vekdienst");
    run.Set("Dienst", "Gruppe", group);
    // Ports below 1024 normally need a privilege to bind, unlike the 8080 of the first
    // installation, whose capability set stays empty.
    run.Set("HTTP-Server", "Port", "443");
    // Opened to everyone first, so that the 0640 found afterwards must have been set by the
    // installation.
    fs::permissions(run.ini(), fs::perms::all);
    r = vektest::RunProgram(VekwebBinary(), {"--dir", run.path().string(), "/INSTALL", "--unit-dir",
                                             units.path().string()});
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string own = vektest::ReadFile(unit);
    EXPECT_NE(own.find("\nUser=vekdienst\nGroup=" + group + "\n"), std::string::npos) << own;
    // Port 443 gets the one capability to bind it.
    EXPECT_NE(own.find("\nAmbientCapabilities=CAP_NET_BIND_SERVICE\n"), std::string::npos) << own;
    struct stat st {};
    ASSERT_EQ(stat(run.ini().c_str(), &st), 0);
    // The mask removes the file type bits from st_mode and leaves only the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_gid, getgid());
    EXPECT_EQ(vektest::RunProgram(VekwebBinary(), {"/UNINSTALL", "--unit-dir", units.path().string()})
                  .status,
              0);
  }

  // The folder may also come from the environment; the switch ignores case.
  {
    ScopedEnv env("VEK_SYSTEMD_UNIT_DIR", units.path().c_str());
    EXPECT_EQ(vektest::RunProgram(VekwebBinary(), {"/install"}).status, 0);
    EXPECT_TRUE(fs::exists(unit));
    EXPECT_EQ(vektest::RunProgram(VekwebBinary(), {"/uninstall"}).status, 0);
    EXPECT_FALSE(fs::exists(unit));
  }
  // An unknown switch is refused with its own exit code, 2.
  EXPECT_EQ(vektest::RunProgram(VekwebBinary(), {"/FALSCH"}).status, 2);
}

}  // namespace
