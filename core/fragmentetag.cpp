/*
 * Spares a client the transfer of a text it already holds. The tag is computed from the finished
 * response, so AnswerNotModified belongs after the body is complete; text set later would no
 * longer match the ETag. The body is still built for each request, and only sending it is saved.
 */
#include "core/fragmentetag.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace vek {

std::string ContentETag(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The loop below reads 16 digest bytes, so a shorter digest is refused like a failed call.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length < 16)
    throw std::runtime_error("SHA-256 nicht verfügbar");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag = "\"";
  for (unsigned int i = 0; i < 16; ++i) {
    tag += kHex[digest[i] >> 4];
    tag += kHex[digest[i] & 15];
  }
  tag += '"';
  return tag;
}

namespace {

// If-None-Match is a list of tags separated by commas, each maybe weak (W/).
bool ListNames(std::string_view list, std::string_view tag) {
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t end = list.find(',', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view item = list.substr(pos, end - pos);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    // Without the prefix, W/"ab" matches "ab", the weak comparison that HTTP prescribes for this
    // header.
    if (item.substr(0, 2) == "W/") item.remove_prefix(2);
    if (item == "*" || item == tag) return true;
    pos = end + 1;
  }
  return false;
}

}  // namespace

bool AnswerNotModified(const http::HttpRequest& request, http::HttpResponse& response) {
  if (response.status() != 200) return false;
  const std::string tag = ContentETag(response.text());
  // Set before the comparison, so the 200 and the 304 both carry the tag.
  response.SetHeader("ETag", tag);
  if (!ListNames(request.header("If-None-Match"), tag)) return false;
  response.SetStatus(304);
  response.SetText({});
  return true;
}

}  // namespace vek
