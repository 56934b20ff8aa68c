/*
 * Holds the answer while a handler fills it and gives the server its final form. The body is in
 * one of three places: own string, shared bytes or opened file. Each body setter goes through
 * SetText, which clears the other places before the new one is set. ContentTypeHeader, WireBody
 * and TakeWireBody apply the same Latin-1 choice, so charset and bytes agree.
 */
#include "platform/http_response.h"

#include "platform/http_file_body.h"
#include "platform/text.h"

namespace vek::http {

// These are defined here because the header only declares OpenFile, and destroying its unique_ptr
// needs the complete type.
HttpResponse::HttpResponse() = default;
HttpResponse::~HttpResponse() = default;
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;

void HttpResponse::SetStatus(int code, std::string_view reason) {
  status_ = code;
  reason_ = reason;
}

void HttpResponse::SetText(std::string utf8) {
  // Dropping an OpenFile closes it and also removes the file from disk if that was asked for.
  file_.reset();
  filePath_.clear();
  deleteFile_ = false;
  body_ = std::move(utf8);
  shared_.reset();
  isText_ = true;
}

std::string& HttpResponse::mutableText() {
  // Shared bytes are const and may have other holders, so a change first copies them into body_.
  if (shared_) {
    body_ = *shared_;
    shared_.reset();
  }
  return body_;
}

void HttpResponse::AppendText(std::string_view utf8) {
  mutableText().append(utf8);
}

void HttpResponse::SetSharedBytes(std::shared_ptr<const std::string> bytes) {
  // Must come first: it resets shared_. With a null pointer the body is then simply empty.
  SetBytes({});
  shared_ = std::move(bytes);
}

void HttpResponse::SetBytes(std::string bytes) {
  SetText(std::move(bytes));
  // Set after SetText, which has just marked the body as text.
  isText_ = false;
}

void HttpResponse::SetHeader(std::string_view name, std::string_view value) {
  std::erase_if(headers_, [&](const auto& h) { return text::SameTextAscii(h.first, name); });
  if (!value.empty()) headers_.emplace_back(std::string(name), std::string(value));
}

void HttpResponse::AddHeader(std::string_view name, std::string_view value) {
  headers_.emplace_back(std::string(name), std::string(value));
}

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [n, v] : headers_)
    if (text::SameTextAscii(n, name)) return v;
  return {};
}

void HttpResponse::SetCookie(std::string_view name, std::string_view value,
                             std::string_view attributes) {
  std::string line(name);
  line += '=';
  line += value;
  if (!attributes.empty()) {
    line += "; ";
    line += attributes;
  }
  // Added rather than set, so that several cookies each keep their own field.
  AddHeader("Set-Cookie", line);
}

void HttpResponse::Redirect(std::string_view location) {
  SetStatus(302);
  SetHeader("Location", location);
}

bool HttpResponse::SetFile(const std::filesystem::path& file, std::string_view contentType,
                           bool deleteAfterSend) {
  std::error_code fsError;
  if (!std::filesystem::is_regular_file(file, fsError)) return false;
  auto open = std::make_unique<OpenFile>();
  boost::beast::error_code ec;
  open->body.open(file.c_str(), boost::beast::file_mode::scan, ec);
  if (ec) return false;
  // Marked for removal only once the open has succeeded, so a failed call deletes nothing and
  // leaves the old body.
  if (deleteAfterSend) open->removeWhenDone = file;
  // Clears the former body and file state, so the new file must be stored after it.
  SetText({});
  file_ = std::move(open);
  filePath_ = file;
  deleteFile_ = deleteAfterSend;
  isText_ = false;
  if (!contentType.empty()) contentType_ = contentType;
  return true;
}

bool HttpResponse::hasFile() const {
  return file_ != nullptr;
}

std::uint64_t HttpResponse::fileSize() const {
  return file_ ? file_->body.size() : 0;
}

std::string HttpResponse::ContentTypeHeader() const {
  if (contentType_.empty()) return {};
  std::string charset = charset_;
  // For text, Latin-1 overrides a charset set by the handler. Otherwise "text/html" without one
  // gets "; charset=utf-8", while "application/json" stays bare.
  if (latin1_ && isText_ && !file_) charset = "ISO-8859-1";
  if (charset.empty() && isText_ && !file_ && contentType_.rfind("text/", 0) == 0 &&
      text::FindNoCase(contentType_, "charset=") == std::string::npos)
    charset = "utf-8";
  if (charset.empty()) return contentType_;
  return contentType_ + "; charset=" + charset;
}

std::string HttpResponse::WireBody() const {
  if (!latin1_ || !isText_) return text();
  std::string body = text();
  text::Utf8ToLatin1HtmlInPlace(body);
  return body;
}

std::string HttpResponse::TakeWireBody() {
  std::string body = std::move(mutableText());
  // A moved-from string has no specified content, so it is emptied explicitly.
  body_.clear();
  if (latin1_ && isText_) text::Utf8ToLatin1HtmlInPlace(body);
  return body;
}

std::unique_ptr<HttpResponse::OpenFile> HttpResponse::TakeFile() {
  // From here hasFile() is false and fileSize() is 0, though file() still gives the path; closing
  // and removal pass to the new owner.
  return std::move(file_);
}

}  // namespace vek::http
