// The casualty collection point ("UHS"): each collection point logs in with
// its own function (the session's funktion is its name) and works on the
// patients whose UHS_NAME is that name.
//   savepatientuhs     SavePatientUHS    record a patient or save its form (category, transfer)
//   patentlassen       PatEntlassen      discharge a present patient; the protocol file
//   patientlassstorno  PatEntlassStorno  undo a discharge
//   addpatverlauf      AddPatVerlauf     an entry in the patient's history
//   savebagatelle      SaveBagatelle     a minor case, arrived and discharged at once
// Changes to a patient are announced as "UPDATE|PATUHS|<ID>|<collection point>".
#pragma once

#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

class Connection;

void SavePatientUHS(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void PatEntlassen(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void PatEntlassStorno(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void AddPatVerlauf(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void SaveBagatelle(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// One PATIENTENVERLAUF row of the patient by the user; raises on failure.
void AddPatientHistory(Connection& con, long long patient, std::string_view user, std::string_view entry);

// A collection point's session (role "UHS") discharges, reinstates and
// writes the history only of patients it holds (UHS_NAME its function);
// other sessions of the collection-point actions are not limited.
bool PatientOfSession(Connection& con, const WebSession* session, long long patient);

// The announcement of a change to a patient of a collection point.
std::string PatientTelegram(std::string_view patient, std::string_view collectionPoint);

// The protocol file of a discharged patient for the discharge request, when
// [UHS] Protokollpfad is set: html\uhs\printprotokoll.htm rendered for the
// request, saved in Windows-1252 as <Protokollpfad>\protokoll_<id>.htm. Only
// an id of digits names a file. Raises when the file cannot be written.
void WriteDischargeProtocol(const std::string& id, http::HttpRequest& request, WebSession* session);

}  // namespace vek
