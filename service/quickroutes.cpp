#include "service/quickroutes.h"

#include "platform/text.h"
#include "service/dispatcher.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace {

// Symbols are derived from their path alone: one stamp for all of them.
paths::FileStamp Forever() {
  paths::FileStamp stamp;
  stamp.settled = true;
  return stamp;
}

}  // namespace

SymbolAnswers::SymbolAnswers(std::size_t maxEntries, std::size_t maxBytes)
    : cache_(maxEntries, maxBytes) {}

std::shared_ptr<const TzAnswer> SymbolAnswers::Get(const std::string& workingPath) {
  static const paths::FileStamp kForever = Forever();
  if (auto hit = cache_.Find(workingPath, kForever)) return hit;
  auto answer = std::make_shared<const TzAnswer>(GetTZAnswer(workingPath));
  if (!answer->body.empty())
    cache_.Store(workingPath, kForever, answer, answer->body.size() + workingPath.size());
  return answer;
}

QuickRoutes::QuickRoutes(Tvekwebservice& service) : service_(service) {}

bool QuickRoutes::Answer(const http::QuickRequest& request, http::HttpResponse& response) {
  // Symbols first: SymbolWorkingPath gives no symbol where a file of html
  // has the name, which the static road then answers as before; a symbol
  // is so answered without a look for its file on the disk in vain.
  // Symbols are logged-in requests: without a cookie the login page answers.
  // A cheap look first: most requests name no symbol.
  if (text::FindNoCase(request.target, "vektz_") != std::string::npos) {
    if (const auto wp = dispatch::SymbolWorkingPath(service_, request.full())) {
      const auto answer = symbols_.Get(*wp);
      dispatch::SetAnswerHeaders(response, dispatch::AnswerKind::kDynamic);
      WriteTZAnswer(*answer, response);
      return true;
    }
  }
  return staticFiles_.Answer(service_, request.method, request.target, response);
}

}  // namespace vek
