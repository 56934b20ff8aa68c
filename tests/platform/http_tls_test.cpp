// The server's own TLS with certificates made for the test by the openssl
// command line, and curl as the client: TLS 1.3 only, client certificates
// against root.cer with the chain depth, and files that do not load.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>

#include "http_test_client.h"
#include "platform/http_prepared.h"
#include "platform/http_server.h"
#include "platform/tls_context.h"
#include "support/loopbackserver.h"
#include "support/peerprocess.h"
#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;
using vek::http::HttpRequest;
using vek::http::HttpResponse;
using vek::http::HttpServer;
using vek::http::HttpServerSettings;
using vek::http::TlsContext;
using vek::http::TlsFiles;

// A throw-away CA with an intermediate, the server certificate for
// 127.0.0.1, client certificates below the CA and below the intermediate, and
// a client of a foreign CA.
class Certificates {
 public:
  // The order matters: Sign needs the certificate and key of its issuer on disk, so both CAs come
  // first and "inter" precedes "tief". Serial numbers are passed by hand and stay distinct. A
  // failing openssl run throws, which ends the construction.
  Certificates() {
    MakeCa("ca", "/CN=Test-CA");
    MakeCa("fremd", "/CN=Fremde-CA");
    Sign("inter", "/CN=Test-Zwischen", "ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n", 2);
    Sign("ssl", "/CN=127.0.0.1", "ca", "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n", 3);
    Sign("client", "/CN=Leitstelle", "ca", "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n", 4);
    Sign("tief", "/CN=Tief", "inter", "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n", 5);
    Sign("fremdclient", "/CN=Fremd", "fremd", "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n", 6);
    // The deep client sends its intermediate along.
    dir_.Write("tiefkette.cer", vektest::ReadFile(Path("tief.cer")) + vektest::ReadFile(Path("inter.cer")));
  }

  // Only joins the names; the file need not exist, which the tests for missing files rely on.
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }
  const vektest::TempDir& dir() const { return dir_; }

 private:
  void Run(const std::vector<std::string>& args) {
    auto r = vektest::RunProgram("openssl", args);
    if (r.status != 0) throw std::runtime_error("openssl failed: " + args[0]);
  }
  // Makes a self-signed certificate and its key in one run. With -nodes the key is stored without
  // a pass phrase, so nothing that loads it has to ask for one.
  void MakeCa(const std::string& name, const std::string& subject) {
    Run({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", Path(name + ".key"), "-out", Path(name + ".cer"), "-days", "2", "-subj",
         subject});
  }
  // Works in two runs: the first creates a key and a signing request, the second has the CA sign
  // it. The extensions go through a file because x509 reads them with -extfile. Here ca is the
  // base name of a .cer and .key pair made earlier.
  void Sign(const std::string& name, const std::string& subject, const std::string& ca,
            const std::string& extensions, int serial) {
    Run({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         Path(name + ".key"), "-out", Path(name + ".csr"), "-subj", subject});
    dir_.Write(name + ".ext", extensions);
    Run({"x509", "-req", "-in", Path(name + ".csr"), "-CA", Path(ca + ".cer"), "-CAkey",
         Path(ca + ".key"), "-set_serial", std::to_string(serial), "-days", "2", "-out",
         Path(name + ".cer"), "-extfile", Path(name + ".ext")});
  }

  vektest::TempDir dir_;
};

// An exit code of 0 means that the connection and transfer worked; without --fail, curl also
// returns 0 for HTTP error statuses.
struct CurlResult {
  int status;  // curl's exit code
  std::string out;
};

// The certificates are made once and shared by all tests of the suite, while the server and the
// counter belong to a single test.
class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certs_ = new Certificates(); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  // Takes a file name inside the certificate directory; an empty one leaves rootCertificate unset,
  // so clients need no certificate. Every request that reaches the handler raises handled_, which
  // lets tests tell a refused handshake from a served request.
  void StartServer(const std::string& rootCertificate, int depth = 2) {
    TlsFiles files;
    files.certificate = certs_->Path("ssl.cer");
    files.privateKey = certs_->Path("ssl.key");
    if (!rootCertificate.empty()) files.rootCertificate = certs_->Path(rootCertificate);
    files.verifyDepth = depth;
    HttpServerSettings s = vektest::LoopbackServerSettings(4);
    // Short, so that the test with a silent client need not wait long.
    s.handshakeTimeout = 500ms;
    s.tls = std::make_shared<TlsContext>(files);
    server_ = std::make_unique<HttpServer>(s, [this](HttpRequest& req, HttpResponse& res) {
      ++handled_;
      res.SetContentType("text/plain");
      // The peer port identifies the connection: two requests that share one get identical
      // answers.
      res.SetText(std::string(req.secure() ? "tls " : "plain ") + std::to_string(req.peerPort()) +
                  "\n");
    });
    server_->Start();
  }

  std::string Url(const std::string& path = "/") const {
    return "https://127.0.0.1:" + std::to_string(server_->port()) + path;
  }

  // Trusts only the test CA for the server's certificate, so a wrong one shows as a non-zero
  // status. The time limit of 10 s keeps a hanging server from blocking the test.
  CurlResult Curl(std::vector<std::string> args) const {
    std::vector<std::string> all = {"-s", "--max-time", "10", "--cacert", certs_->Path("ca.cer")};
    all.insert(all.end(), args.begin(), args.end());
    auto r = vektest::RunProgram("curl", all);
    return {r.status, r.out};
  }

  // The certificate file may hold a chain, with the client's own certificate first; the key must
  // belong to that first one.
  std::vector<std::string> ClientCert(const std::string& cert, const std::string& key) const {
    return {"--cert", certs_->Path(cert), "--key", certs_->Path(key)};
  }

  static Certificates* certs_;
  std::atomic<int> handled_{0};
  // Declared after handled_, so it is destroyed first and no handler can touch a counter that is
  // gone.
  std::unique_ptr<HttpServer> server_;
};

Certificates* TlsTest::certs_ = nullptr;

TEST_F(TlsTest, Tls13IsServedWithKeepAliveAndOlderVersionsAreRefused) {
  StartServer("");
  // Two URLs in one curl run share the connection: the same peer port.
  auto two = Curl({"--tlsv1.3", Url("/a"), Url("/b")});
  ASSERT_EQ(two.status, 0);
  ASSERT_EQ(two.out.size() % 2, 0u);
  // Both answers are equally long when the ports agree. For port 54321 the output is "tls 54321\n"
  // twice, 20 bytes, so each half is 10.
  const std::string first = two.out.substr(0, two.out.size() / 2);
  EXPECT_EQ(first.rfind("tls ", 0), 0u) << two.out;
  EXPECT_EQ(two.out, first + first);

  // The first option sets the lowest version and --tls-max the highest, so curl offers TLS 1.2
  // alone and finds nothing in common with the server.
  auto old = Curl({"--tlsv1.2", "--tls-max", "1.2", Url()});
  EXPECT_NE(old.status, 0);
  auto tls11 = Curl({"--tlsv1.1", "--tls-max", "1.1", Url()});
  EXPECT_NE(tls11.status, 0);
  // Still the two requests from the first run: the refused versions failed before any handler ran.
  EXPECT_EQ(handled_, 2);

  // Without root.cer no client certificate is asked for; one offered is ignored.
  auto withCert = ClientCert("fremdclient.cer", "fremdclient.key");
  withCert.push_back(Url());
  EXPECT_EQ(Curl(withCert).status, 0);
  EXPECT_EQ(handled_, 3);

  // Answers over the own TLS tell the browser to stay on HTTPS.
  auto headers = Curl({"-D", "-", "-o", "/dev/null", Url("/c")});
  ASSERT_EQ(headers.status, 0);
  EXPECT_NE(headers.out.find("Strict-Transport-Security: max-age=31536000\r\n"), std::string::npos)
      << headers.out;
  EXPECT_NE(headers.out.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
}

// A prepared answer (a kept file's) goes out over TLS as the usual road
// sends the same response: header and body written through TLS, small and
// large bodies (the latter lie in a memory file for sendfile on plain TCP),
// one after the other on one connection.
TEST_F(TlsTest, PreparedAnswersGoOutAsTheUsualOnes) {
  // Builds its server by hand because StartServer has no way to set a quickHandler.
  TlsFiles files;
  files.certificate = certs_->Path("ssl.cer");
  files.privateKey = certs_->Path("ssl.key");
  // Both roads fill their responses through this one function, so any difference in the output
  // comes from the way they are sent.
  auto fill = [](HttpResponse& r, const std::shared_ptr<const std::string>& bytes) {
    r.SetSharedBytes(bytes);
    r.SetContentType("text/css");
    r.SetHeader("Cache-Control", "public, max-age=99600;");
  };
  std::map<std::string, std::shared_ptr<const std::string>> bytes;
  std::map<std::string, std::shared_ptr<const vek::http::PreparedAnswer>> prepared;
  for (const auto& [name, size] : {std::pair<std::string, std::size_t>{"klein", 1000},
                                   {"gross", 100 * 1024}}) {
    std::string text(size, 'a');
    // A repeating alphabet instead of one letter, so that lost or shifted parts of the body change
    // the comparison.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    bytes[name] = std::make_shared<const std::string>(std::move(text));
    HttpResponse r;
    fill(r, bytes[name]);
    // The response is moved into the prepared answer and must not be used afterwards.
    prepared[name] = std::make_shared<const vek::http::PreparedAnswer>(std::move(r));
  }
  // Confirms that the large body has a file descriptor; without one the test would not cover that
  // kind of answer.
  ASSERT_GE(prepared["gross"]->bodyFile(), 0);
  HttpServerSettings s = vektest::LoopbackServerSettings(4);
  s.tls = std::make_shared<TlsContext>(files);
  std::atomic<int> quick{0};
  // Returning false passes the request on to the ordinary handler, as for "/w/gross". For
  // "/p/gross", substr(3) leaves "gross", the key in the map.
  s.quickHandler = [&](const vek::http::QuickRequest& q, HttpResponse& r) {
    if (!q.target.starts_with("/p/")) return false;
    ++quick;
    vek::http::UsePrepared(r, prepared.at(std::string(q.target.substr(3))));
    return true;
  };
  server_ = std::make_unique<HttpServer>(s, [&](HttpRequest& req, HttpResponse& r) {
    fill(r, bytes.at(req.path().substr(3)));
  });
  server_->Start();
  // With -i the headers are part of the output and get compared too. Large, small, large in one
  // run shows whether one answer leaves something behind that spoils the next.
  const auto viaPrepared = Curl({"-i", Url("/p/gross"), Url("/p/klein"), Url("/p/gross")});
  const auto usual = Curl({"-i", Url("/w/gross"), Url("/w/klein"), Url("/w/gross")});
  ASSERT_EQ(viaPrepared.status, 0) << viaPrepared.out;
  ASSERT_EQ(usual.status, 0) << usual.out;
  // Without this count the comparison below could pass with both runs having taken the usual road.
  EXPECT_EQ(quick, 3);
  EXPECT_EQ(viaPrepared.out, usual.out);
  EXPECT_NE(viaPrepared.out.find("Strict-Transport-Security: max-age=31536000\r\n"),
            std::string::npos);
  EXPECT_NE(viaPrepared.out.find(*bytes["gross"]), std::string::npos);
  EXPECT_EQ(viaPrepared.out.size(), usual.out.size());
  // The answer to HEAD has no body but must still state its size, 100 * 1024 = 102400 bytes.
  const auto head = Curl({"-I", Url("/p/gross")});
  EXPECT_EQ(head.out, Curl({"-I", Url("/w/gross")}).out);
  EXPECT_NE(head.out.find("Content-Length: 102400\r\n"), std::string::npos) << head.out;
  server_.reset();  // its handlers read the maps of this body
}

TEST_F(TlsTest, PlainTalkAndSilenceOnTheTlsPortEndTheConnectionOnly) {
  StartServer("");
  vektest::HttpTestClient plain(server_->port());
  // A plain request line arrives where the server expects a TLS handshake.
  plain.SendRaw("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(plain.ClosedWithin(3s));
  vektest::HttpTestClient silent(server_->port());
  EXPECT_TRUE(silent.ClosedWithin(5s));  // after the handshake timeout
  // The server still serves a proper client, and the count of 1 shows that neither earlier
  // connection reached the handler.
  EXPECT_EQ(Curl({Url()}).status, 0);
  EXPECT_EQ(handled_, 1);
}

TEST_F(TlsTest, RootCertificateRequiresAVerifiedClientCertificate) {
  StartServer("ca.cer");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool served;
  };
  // The server knows only ca.cer, so the last case works because tiefkette.cer brings the
  // intermediate along with the client's certificate.
  const Case cases[] = {
      {"no client certificate", {}, false},
      {"certificate of a foreign CA", ClientCert("fremdclient.cer", "fremdclient.key"), false},
      {"certificate of the CA", ClientCert("client.cer", "client.key"), true},
      {"certificate below the intermediate, depth 2", ClientCert("tiefkette.cer", "tief.key"), true},
  };
  for (const auto& c : cases) {
    // The counter runs on through all cases, so each one is judged by its difference.
    const int before = handled_;
    auto args = c.args;
    args.push_back(Url());
    auto r = Curl(args);
    // In TLS 1.3 the client can finish its side of the handshake before the server has judged its
    // certificate, so a refusal may reach curl only while it waits for the answer. The exit code
    // covers both, and the handler count confirms it.
    EXPECT_EQ(r.status == 0, c.served) << c.what << " curl " << r.status;
    EXPECT_EQ(handled_ - before, c.served ? 1 : 0) << c.what;
    if (c.served) {
      EXPECT_EQ(r.out.rfind("tls ", 0), 0u) << c.what;
    }
  }
}

// The depth counts the intermediates between the client's certificate and the root: "client" has
// none and passes at 0, "tief" has one, so it fails at 0 and passes at 1.
TEST_F(TlsTest, VerifyDepthLimitsTheClientChain) {
  StartServer("ca.cer", 0);
  EXPECT_EQ(Curl({"--cert", certs_->Path("client.cer"), "--key", certs_->Path("client.key"), Url()}).status, 0);
  EXPECT_NE(Curl({"--cert", certs_->Path("tiefkette.cer"), "--key", certs_->Path("tief.key"), Url()}).status, 0);
  // Ends the first server before another with a different depth takes its place.
  server_.reset();
  StartServer("ca.cer", 1);
  EXPECT_EQ(Curl({"--cert", certs_->Path("tiefkette.cer"), "--key", certs_->Path("tief.key"), Url()}).status, 0);
}

TEST_F(TlsTest, FilesThatDoNotLoadFailWithTheirName) {
  const vektest::TempDir& d = certs_->dir();
  // The PEM frame is intact but its content is no certificate, so the file can be opened and fails
  // only when parsed.
  d.Write("kaputt.cer", "-----BEGIN CERTIFICATE-----\nnix\n-----END CERTIFICATE-----\n");
  struct Case {
    const char* what;
    std::string cert, key, root, inMessage;
  };
  // In the case with a foreign key both files are readable by themselves; it is the pair that does
  // not match, and the message has to name the key file.
  const Case cases[] = {
      {"missing certificate", certs_->Path("fehlt.cer"), certs_->Path("ssl.key"), "", "fehlt.cer"},
      {"missing key", certs_->Path("ssl.cer"), certs_->Path("fehlt.key"), "", "fehlt.key"},
      {"broken certificate", certs_->Path("kaputt.cer"), certs_->Path("ssl.key"), "", "kaputt.cer"},
      {"key of another certificate", certs_->Path("ssl.cer"), certs_->Path("client.key"), "",
       "client.key"},
      {"broken root", certs_->Path("ssl.cer"), certs_->Path("ssl.key"), certs_->Path("kaputt.cer"),
       "Root-Zertifikat"},
      {"missing root", certs_->Path("ssl.cer"), certs_->Path("ssl.key"), certs_->Path("fehlt.cer"),
       "fehlt.cer"},
  };
  for (const auto& c : cases) {
    // Filled by position: certificate, key, root and depth. An empty root means that none is
    // loaded.
    TlsFiles files{c.cert, c.key, c.root, 2};
    try {
      TlsContext ctx(files);
      // Reached only if the constructor did not throw, which is a failure for every case here.
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.inMessage), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
