// The server's own TLS: certificate and private key (PEM), TLS 1.3 only, and
// with a root certificate a required client certificate verified against it.
#pragma once

#include <filesystem>
#include <memory>

namespace boost::asio::ssl {
class context;
}

namespace vek::http {

struct TlsFiles {
  std::filesystem::path certificate;      // ssl.cer
  std::filesystem::path privateKey;       // ssl.key
  std::filesystem::path rootCertificate;  // root.cer; empty: no client certificate asked
  int verifyDepth = 2;                    // chain depth of client certificates
};

class TlsContext {
 public:
  // Loads the files; throws std::runtime_error naming the file and the
  // reason when one cannot be loaded or the key does not match the
  // certificate.
  explicit TlsContext(const TlsFiles& files);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  boost::asio::ssl::context& native() { return *context_; }
  bool requiresClientCertificate() const { return clientCertificates_; }

 private:
  std::unique_ptr<boost::asio::ssl::context> context_;
  bool clientCertificates_ = false;
};

}  // namespace vek::http
