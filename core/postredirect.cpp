/*
 * Builds the query of a service page and sends a form post on to it with a redirect.
 */
#include "core/postredirect.h"

#include "platform/urlencoded.h"

namespace vek {

void SeeOtherAfterPost(const http::HttpRequest& request, http::HttpResponse& response,
                       std::string_view query) {
  if (request.method() != "POST") return;
  response.SetStatus(303);
  response.SetHeader("Location", "service.html?" + std::string(query));
}

std::string PageQuery(std::string_view road, std::string_view name,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // Only the name and the values are encoded; road and keys go in as given. The pair "id", "a&b"
  // adds "&id=a%26b".
  std::string query = std::string(road) + "=" + urlencoded::PercentEncode(name);
  for (const auto& [key, value] : values)
    query += "&" + std::string(key) + "=" + urlencoded::PercentEncode(value);
  return query;
}

}  // namespace vek
