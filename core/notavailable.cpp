/*
 * Writes the log line first, then fills the response; the name is escaped for the HTML answer but
 * logged as given.
 */
#include "core/notavailable.h"

#include <string>

#include "core/htmlescape.h"
#include "core/logfile.h"

namespace vek {

void AnswerNotAvailable(std::string_view name, http::HttpResponse& response) {
  std::string log(name);
  log += " noch nicht verfügbar.";
  addlogsync(log);
  response.SetStatus(501);
  response.SetContentType("text/html");
  response.SetText(HtmlEscape(std::string(name) + " ist noch nicht verfügbar.", false));
}

}  // namespace vek
