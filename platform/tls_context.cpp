#include "platform/tls_context.h"

#include <stdexcept>
#include <string>

#include <boost/asio/ssl/context.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace vek::http {

namespace {

// The last OpenSSL error as text (the error queue is emptied).
std::string OpenSslError() {
  std::string text;
  unsigned long code;
  while ((code = ERR_get_error()) != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    if (!text.empty()) text += "; ";
    text += buf;
  }
  return text.empty() ? std::string("unbekannter Fehler") : text;
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& file) {
  throw std::runtime_error(what + " " + file.string() + " konnte nicht geladen werden: " +
                           OpenSslError());
}

void RequireFile(const std::string& what, const std::filesystem::path& file) {
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec))
    throw std::runtime_error(what + " " + file.string() + " nicht gefunden.");
}

}  // namespace

TlsContext::TlsContext(const TlsFiles& files)
    : context_(std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server)) {
  SSL_CTX* ctx = context_->native_handle();
  ERR_clear_error();
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION) != 1)
    throw std::runtime_error("TLS 1.3 kann nicht eingestellt werden: " + OpenSslError());
  SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);

  RequireFile("Zertifikat", files.certificate);
  RequireFile("Privater Schlüssel", files.privateKey);
  if (SSL_CTX_use_certificate_chain_file(ctx, files.certificate.c_str()) != 1)
    Fail("Zertifikat", files.certificate);
  if (SSL_CTX_use_PrivateKey_file(ctx, files.privateKey.c_str(), SSL_FILETYPE_PEM) != 1)
    Fail("Privater Schlüssel", files.privateKey);
  if (SSL_CTX_check_private_key(ctx) != 1)
    throw std::runtime_error("Privater Schlüssel " + files.privateKey.string() +
                             " passt nicht zum Zertifikat " + files.certificate.string() + ": " +
                             OpenSslError());

  if (!files.rootCertificate.empty()) {
    RequireFile("Root-Zertifikat", files.rootCertificate);
    if (SSL_CTX_load_verify_locations(ctx, files.rootCertificate.c_str(), nullptr) != 1)
      Fail("Root-Zertifikat", files.rootCertificate);
    // Tell clients which authority their certificate must come from.
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(files.rootCertificate.c_str());
    if (names == nullptr) Fail("Root-Zertifikat", files.rootCertificate);
    SSL_CTX_set_client_CA_list(ctx, names);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    SSL_CTX_set_verify_depth(ctx, files.verifyDepth);
    // Resumed sessions keep the verified client; OpenSSL needs a context id.
    static const unsigned char kSessionContext[] = "vekweb";
    SSL_CTX_set_session_id_context(ctx, kSessionContext, sizeof kSessionContext - 1);
    clientCertificates_ = true;
  } else {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  }
}

TlsContext::~TlsContext() = default;

}  // namespace vek::http
