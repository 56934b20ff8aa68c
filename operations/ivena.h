// Hospital allocation through IVENA. The system does not talk to IVENA: it
// links an operation with the incident's identifier there, and for an
// allocation it leaves a task for the interface program registered for
// IVENA (SCHNITTSTELLE_DEF), tells the central operations server to run
// tasks ("ALARM|AUSLOESEN") and waits briefly for the interface to store
// the address of the allocation page in IVENA_PATIENTEN.
//   assignivenamanv  AssignIvenaManv  einsatznummer, manv_id; no answer text
//   manvzuweisung    ManvZuweisung    patient_id, einsatznummer; the address,
//                                     400 "Patient benötigt einen PZC" or
//                                     500 "Patient konnte nicht zugewiesen werden."
// Neither catches failures: a parameter that is no whole number or a failing
// statement reaches the action dispatcher's log line.
#pragma once

#include <chrono>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

inline constexpr std::string_view kIvenaTaskText = "IVENA MANV Zuweisung";
inline constexpr std::string_view kIvenaInterfacePattern = "%Schn_IVENA%";
// Reads of IVENA_PATIENTEN and the wait after each that finds no row.
inline constexpr int kIvenaPolls = 3;
inline constexpr std::chrono::milliseconds kIvenaPollWait{1000};

void AssignIvenaManv(http::HttpRequest& request);
void ManvZuweisung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
