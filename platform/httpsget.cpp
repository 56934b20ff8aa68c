/*
 * Performs one GET on the calling thread and returns when it has finished, failed or run out of
 * time. Get sets up a libcurl handle and drives it in a loop; meanwhile the callbacks collect the
 * body, note when bytes arrive and add extra CAs. They share a Transfer on Get's stack, which also
 * records causes that libcurl's own result code would blur. After the loop, the first matching
 * cause becomes the error text, and the body is handed over only on success.
 */
#include "platform/httpsget.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>

namespace vek::https {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl's global setup has to come before the first handle; call_once lets several threads enter
// Get at the same time.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The callbacks run inside curl_multi_perform on Get's own thread, so these fields need no lock.
struct Transfer {
  const GetRequest* request = nullptr;
  std::string body;
  bool tooLarge = false;
  bool caFailed = false;
  std::optional<Clock::time_point> lastByte;  // set once connected
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->lastByte = Clock::now();
  // Checked before appending, so the body never grows past maxBytes. With a limit of 1000 and 900
  // bytes held, a chunk of 100 is kept and one of 101 aborts.
  if (t->body.size() + n > t->request->maxBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, n);
  return n;
}

// Header lines count as signs of life too, so the idle clock restarts before any body arrives.
size_t OnHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastByte = Clock::now();
  return size * count;
}

// Adds the extra CAs to the store that already holds the system's.
CURLcode OnSslContext(CURL*, void* sslctx, void* user) {
  auto* t = static_cast<Transfer*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  if (!store || X509_STORE_load_file(store, t->request->caFile.c_str()) != 1) {
    // Remembered here so that Get can name the CA file as the cause instead of a general TLS
    // error.
    t->caFailed = true;
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

}  // namespace

GetResult Get(const GetRequest& request) {
  GetResult result;
  GlobalInit();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    result.error = "libcurl nicht verfügbar";
    return result;
  }
  Transfer t;
  t.request = &request;
  // An empty first byte later means that libcurl left no text of its own.
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A redirect is therefore an answer like any other: a 302 ends with ok set and its own body.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Minimum and maximum are both given; the minimum alone would also admit TLS 1.3.
  curl_easy_setopt(c, CURLOPT_SSLVERSION,
                   static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
  // Refuses an answer whose announced length is too large before its body is read; OnBody catches
  // those that announce none.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  if (!request.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
  if (!request.caFile.empty()) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &t);
  }
  // An empty proxy text switches proxies off, the environment's included.
  curl_easy_setopt(c, CURLOPT_PROXY, request.proxy.host.c_str());
  if (!request.proxy.host.empty()) {
    if (request.proxy.port) curl_easy_setopt(c, CURLOPT_PROXYPORT, *request.proxy.port);
    if (!request.proxy.user.empty()) {
      // Basic only, so the credentials go with the first CONNECT.
      curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
      curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, request.proxy.user.c_str());
      curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, request.proxy.password.c_str());
    }
  }

  if (curl_multi_add_handle(multi.get(), c) != CURLM_OK) {
    result.error = "libcurl: Anfrage nicht angenommen";
    return result;
  }
  CURLcode code = CURLE_OK;
  bool done = false;
  bool idle = false;
  // Each pass moves the transfer on, collects a finished result, checks the idle limit and then
  // waits. A finished transfer leaves before the idle check, so it cannot be reported as timed out
  // there.
  while (!done) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      // Any code other than CURLE_OK will do here; it leads to the error branch below.
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    // Once the connection stands, no byte for idleTimeout ends the request.
    curl_off_t connected = 0;
    // This time stays 0 until the TLS handshake is complete; up to then only the connect and total
    // timeouts apply.
    curl_easy_getinfo(c, CURLINFO_APPCONNECT_TIME_T, &connected);
    const auto now = Clock::now();
    if (connected > 0) {
      // Starts the clock on the first pass that sees the connection, if no byte has been noted
      // yet. With 1400 ms, a last byte at 2000 ms ends the request at the first pass from 3400 ms
      // on.
      if (!t.lastByte) t.lastByte = now;
      if (now - *t.lastByte >= request.idleTimeout) {
        idle = true;
        break;
      }
    }
    // Wakes early on socket activity; the 20 ms cap makes the idle check run even when nothing
    // arrives.
    curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr);
  }
  // Read while the handle still exists, and also after a failure, so an error can come with a
  // status.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  curl_multi_remove_handle(multi.get(), c);

  // The order matters: an idle stop leaves code at CURLE_OK and would otherwise pass as success,
  // and the two flags must come before the general libcurl text.
  if (idle) {
    result.error = "Zeitüberschreitung beim Lesen";
  } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "Antwort zu groß";
  } else if (t.caFailed) {
    result.error = "Zertifikatsdatei nicht lesbar";
  } else if (code != CURLE_OK) {
    result.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(code));
  } else if (result.status >= 400) {
    result.error = "HTTP-Status " + std::to_string(result.status);
  } else {
    result.ok = true;
    result.body = std::move(t.body);
  }
  return result;
}

}  // namespace vek::https
