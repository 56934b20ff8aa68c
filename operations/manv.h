// Mass-casualty incident (MANV): the command staff record an operation's
// casualties with their triage category and keep a board of reported
// figures per operation section.
//   addmanvpatient   addmanvpatient   a new casualty of an open operation
//   editmanvpatient  editmanvpatient  changes a casualty (keyvalue = its ID)
//   savemanvboard    SaveManvBoard    the board of one section (abschnitt)
// Each answers "ok" on success and "Fehler" otherwise. The operation number,
// the casualty's key and the section must be whole numbers (they are keys
// named in telegrams); request values reach telegrams only through the
// telegram builder.
#pragma once

#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

class Connection;

void addmanvpatient(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void editmanvpatient(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void SaveManvBoard(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// One line of the board. The count is compared with "0" as text and
// written as sent (the database refuses what is no number: that raises).
// section and operation are the texts of checked whole numbers.
void SaveManvSchaden(Connection& con, std::string_view text, std::string_view sign, std::string_view count,
                     std::string_view section, std::string_view operation);
void SaveManvRessource(Connection& con, std::string_view kind, std::string_view count,
                       std::string_view section, std::string_view operation);

// The casualty figures of the board: request parameter, BESCHREIBUNG and the
// stored tactical sign ("VEKTZ_" + Base64 of a person element).
struct ManvSchadenZeile {
  std::string_view parameter;
  std::string_view text;
  std::string_view sign;
  std::string_view description;  // the person element the sign stands for
};
inline constexpr ManvSchadenZeile kManvSchaeden[] = {
    {"fieldGEMELDET_ROT", "Patient ROT",
     "VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb252ZXJsZXR6dCIgZmdjb2xvcj0iI2Y1MWQxZCIgYmdjb2xvcj0iI2ZmZmZmZiI+",
     "<person schaden=\"personverletzt\" fgcolor=\"#f51d1d\" bgcolor=\"#ffffff\">"},
    {"fieldGEMELDET_GELB", "Patient GELB",
     "VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb252ZXJsZXR6dCIgZmdjb2xvcj0iI2NmY2QxMyIgYmdjb2xvcj0iI2ZmZmZmZiI+",
     "<person schaden=\"personverletzt\" fgcolor=\"#cfcd13\" bgcolor=\"#ffffff\">"},
    {"fieldGEMELDET_GRUEN", "Patient GRÜN",
     "VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb252ZXJsZXR6dCIgZmdjb2xvcj0iIzA3YmYwNyIgYmdjb2xvcj0iI2ZmZmZmZiI+",
     "<person schaden=\"personverletzt\" fgcolor=\"#07bf07\" bgcolor=\"#ffffff\">"},
    {"fieldGEMELDET_TOT", "Tote Person",
     "VEKTZ_PHBlcnNvbiBzY2hhZGVuPSJwZXJzb250b3QiIGZnY29sb3I9IiMwMDAwMDAiIGJnY29sb3I9IiNmZmZmZmYiIGZvbnRzaXplPSI1NSI+",
     "<person schaden=\"persontot\" fgcolor=\"#000000\" bgcolor=\"#ffffff\" fontsize=\"55\">"},
};

// The vehicle figures: request parameter and vehicle kind (BEZEICHNUNG).
struct ManvFahrzeugZeile {
  std::string_view parameter;
  std::string_view kind;
};
inline constexpr ManvFahrzeugZeile kManvFahrzeuge[] = {
    {"fieldGEMELDET_RTW", "RTW"},
    {"fieldGEMELDET_KTW", "KTW"},
    {"fieldGEMELDET_NEF", "NEF"},
    {"fieldGEMELDET_RTH", "RTH"},
};

}  // namespace vek
