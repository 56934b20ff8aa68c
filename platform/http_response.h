// The answer a handler fills: status with an optional reason phrase of its
// own, content type and charset, a body of text or bytes or a file streamed
// from disk, extra headers, cookies and redirects. The server sends it once
// the handler returns; for HEAD only the header goes out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vek::http {

class PreparedAnswer;

class HttpResponse {
 public:
  HttpResponse();
  ~HttpResponse();
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;

  // Status code and reason phrase; an empty reason gives the standard one.
  void SetStatus(int code, std::string_view reason = {});
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }

  // Content type without charset ("text/html", "application/json"). The
  // default is "text/html".
  void SetContentType(std::string_view type) { contentType_ = type; }
  const std::string& contentType() const { return contentType_; }
  // Charset added to the Content-Type ("utf-8"). Without one, a text body
  // of a text/* type goes out with "utf-8".
  void SetCharset(std::string_view charset) { charset_ = charset; }
  const std::string& charset() const { return charset_; }

  // Body as UTF-8 text. Replaces a file body.
  void SetText(std::string utf8);
  void AppendText(std::string_view utf8);
  const std::string& text() const { return shared_ ? *shared_ : body_; }
  std::string& mutableText();
  // Body as bytes, sent unchanged and without a default charset.
  void SetBytes(std::string bytes);
  // The same with bytes shared with others (a cache's): written to the
  // connection from where they are, never copied per answer.
  void SetSharedBytes(std::shared_ptr<const std::string> bytes);
  const std::shared_ptr<const std::string>& sharedBytes() const { return shared_; }
  bool isText() const { return isText_; }
  // The whole answer as prepared before, set by UsePrepared (see
  // http_prepared.h) with the rest of the response filled alike.
  void SetPrepared(std::shared_ptr<const PreparedAnswer> answer) { prepared_ = std::move(answer); }
  const std::shared_ptr<const PreparedAnswer>& prepared() const { return prepared_; }

  // The text body is sent converted to ISO-8859-1 (characters it cannot hold
  // as numeric character references, Utf8ToLatin1HtmlInPlace), with charset
  // "ISO-8859-1" (ajax fragments, which are HTML).
  void SetLatin1(bool on = true) { latin1_ = on; }
  bool latin1() const { return latin1_; }

  // Extra headers. SetHeader replaces every field of that name (case
  // ignored), AddHeader appends one more; an empty value with SetHeader
  // removes the field.
  void SetHeader(std::string_view name, std::string_view value);
  void AddHeader(std::string_view name, std::string_view value);
  std::string header(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }

  // Adds a Set-Cookie header "name=value" followed by "; " and attributes
  // when given ("HttpOnly; SameSite=Lax").
  void SetCookie(std::string_view name, std::string_view value, std::string_view attributes = {});

  // Status 302 and the Location header; a body set before or after stays.
  void Redirect(std::string_view location);

  // Streams the file as the body (opened now for reading; others may read
  // it too). False, and the body unchanged, when it cannot be opened. With
  // deleteAfterSend the file is removed once the answer has gone out (or the
  // connection is gone). An empty contentType keeps the current one.
  bool SetFile(const std::filesystem::path& file, std::string_view contentType = {},
               bool deleteAfterSend = false);
  bool hasFile() const;
  const std::filesystem::path& file() const { return filePath_; }
  bool deleteFileAfterSend() const { return deleteFile_; }
  // Size of the file body in bytes (0 without one).
  std::uint64_t fileSize() const;

  // Value of the "Server" header. Unset: the server's default name; empty:
  // no Server header.
  void SetServerName(std::string_view name) { serverName_ = std::string(name); }
  const std::optional<std::string>& serverName() const { return serverName_; }

  // Ends the connection after this answer.
  void SetCloseConnection(bool on = true) { close_ = on; }
  bool closeConnection() const { return close_; }

  // The Content-Type header as it goes out ("text/html; charset=utf-8").
  std::string ContentTypeHeader() const;
  // The body bytes as they go out (converted when latin1 is on).
  std::string WireBody() const;
  // The same taken out of the response, without a copy: a text body is
  // converted where it lies; bytes shared with others are copied.
  std::string TakeWireBody();

  // The opened file for the server; taken once. Opaque outside the server.
  struct OpenFile;
  std::unique_ptr<OpenFile> TakeFile();

 private:
  int status_ = 200;
  std::string reason_;
  std::string contentType_ = "text/html";
  std::string charset_;
  std::string body_;
  std::shared_ptr<const std::string> shared_;  // instead of body_ when set
  bool isText_ = true;
  bool latin1_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::optional<std::string> serverName_;
  bool close_ = false;
  std::filesystem::path filePath_;
  bool deleteFile_ = false;
  std::unique_ptr<OpenFile> file_;
  std::shared_ptr<const PreparedAnswer> prepared_;
};

}  // namespace vek::http
