// The routes of operation handling: einsatzexport (download of an operation
// as a file, upload of operation files) and einsatzfoto.jpg (a photo of an
// operation or its preview).
#pragma once

namespace vek {

// Fills the slots once, before the service starts.
void RegisterOperationRoutes();

}  // namespace vek
