#include "service/reportmodule.h"

#include "documents/html2pdf.h"
#include "documents/kommplan.h"
#include "documents/reports.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace {

// The service object's report mutex outlives every request; before the
// object exists (tools, tests) the module's own one serves.
std::timed_mutex& ServiceReportMutex() {
  static std::timed_mutex fallback;
  Tvekwebservice* srv = vekwebservice();
  return srv ? srv->ReportMutex : fallback;
}

}  // namespace

void RegisterReports() {
  Handlers().Makereport = Makereport;
  ReportServices& hooks = ReportModuleHooks();
  hooks.reportMutex = ServiceReportMutex;
  hooks.organisation = [] {
    const Tvekwebservice* srv = vekwebservice();
    return srv ? srv->organisation : std::string();
  };
  if (!hooks.makekommplan) hooks.makekommplan = MakeKommplanRequest;
  SetHtmlImageSource([](std::string_view src) -> std::optional<std::string> {
    Tvekwebservice* srv = vekwebservice();
    if (!srv) return std::nullopt;
    return srv->htmlvImageRequest(src);
  });
}

}  // namespace vek
