// saveuwsichtung: the sighting of a storm-damage operation. In storm mode
// damage reports wait in status "Unwetter" until somebody has looked at
// them; the sighting stores priority, duration, equipment and comment in the
// operation, writes a feedback message and returns to the storm list.
#include "operations/uwsichtung.h"

#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/handlervalues.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/saveform.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/newoperation.h"
#include "operations/operationactions.h"
#include "platform/clock.h"
#include "platform/urlencoded.h"

namespace vek {

namespace {

constexpr std::string_view kEquipment[] = {
    "Industriesauger, ", "Tauchpumpe, ", "Kettensäge, ", "Drehleiter, ", "Seilwinde, ", "Größerer Kräftebedarf, ",
};

std::string ItemName(int index) { return "technik" + std::to_string(index + 1); }

// The address the browser goes to: the site named by the form, as one
// query value of the page address.
std::string SiteAddress(std::string_view target) {
  std::string address = "service.html?showsite=";
  address += urlencoded::PercentEncode(target.empty() ? std::string_view("unwetterliste") : target,
                                       "!#$&'()*+,/:;=?@[]^`{|}");
  return address;
}

}  // namespace

std::string SightingPriority(std::string_view code) {
  if (code == "0") return "Ungesichtet";
  if (code == "1") return "Hoch";
  if (code == "2") return "Mittel";
  if (code == "3") return "Niedrig";
  return {};
}

std::string SightingEquipment(std::string_view params) {
  std::string text;
  for (int i = 0; i < 6; ++i)
    if (GetParam(ItemName(i), params) == std::to_string(i)) text += kEquipment[i];
  return text;
}

std::string SightingEquipmentCodes(std::string_view params) {
  std::string codes;
  for (int i = 0; i < 6; ++i) codes += GetParam(ItemName(i), params);
  return codes;
}

std::string SightingMessage(std::string_view params) {
  if (GetParam("fieldSTATUS", params) == kStatusErfasst) return "Unwettereinsatz aus Sichtungsmodul eröffnet";
  // Stored like the form's own texts: the line-break code of the request
  // becomes a line feed.
  return RestoreLineBreaks("Unwettereinsatz gesichtet ## Priorität: " +
                           SightingPriority(GetParam("fieldUWPRIO", params)) +
                           " ## Erwartete Dauer: " + GetParam("fieldUWDAUER", params) +
                           " ## Benötigte Ausrüstung: " + SightingEquipment(params) +
                           " ## Kommentar: " + GetParam("fieldUWKOMMENTAR", params));
}

void SaveUWSichtung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string params = request.params();
    const std::string given = GetParamDef("param2", request, GetParam("einsatznummer", request));
    const long long number = WholeNumberOrRaise(given);
    const std::string user = session ? session->Value("benutzer") : std::string();
    const std::string funktion = session ? session->Value("funktion") : std::string();

    // The feedback message is an insert of its own, without a checksum.
    {
      auto con = NewConnection();
      ExecuteSQL(*con,
                 "INSERT INTO RUECKMELDUNGEN (ADD_USER, EINSATZNUMMER, MELDENDER, MELDEWEG, MELDUNG)"
                 " VALUES (:param1, :param2, :param3, 'VEKweb', :param4)",
                 {DbValue(user), DbValue(number), DbValue(funktion), DbValue(SightingMessage(params))});
    }

    DropOperationSystemFields(request);
    SaveOptions options;
    options.session = session;
    SetHandlerField(request, options, "UWTECHNIK", SightingEquipmentCodes(params));
    const std::tm now = clock::LocalTime(clock::Now());
    SetHandlerField(request, options, "UWTIMESTAMP", DateTimeToSQL(now));
    SaveUpdate(request, "EINSAETZE", "EINSATZNUMMER", "", options);

    SendTelegram(BuildTelegram({"EINSATZ", "UPDATE", std::to_string(number)}));
    response.Redirect(SiteAddress(GetParam("target", request)));
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei SaveUW-Sichtung: ") + e.what());
  }
}

}  // namespace vek
