// The report module bound to the service: the route report.pdf, the report
// mutex, the organisation's name and the image source of the HTML renderer.
#pragma once

namespace vek {

// Fills the slots once, before the service starts. A communication plan
// module registered later replaces the plan's placeholder.
void RegisterReports();

}  // namespace vek
