// newabschnitt: sections of an operation, singly or from a template.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/rights.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/abschnitte.h"
#include "operations/operationrequest.h"

namespace vek {

namespace {

// The template's main sections (HAUPTABSCHNITT NULL or empty), in template
// order; PARENT keeps the table's default.
constexpr std::string_view kTemplateMainSections =
    "INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG, RUFNAME, EAL, KANAL, TAKTZEICHEN,"
    " LASTCHANGE_USER)"
    " SELECT :param1, T.BEZEICHNUNG, T.RUFNAME, T.EAL, T.KANAL, T.TZ, :param3"
    " FROM STANDARD_ABSCHNITTE T WHERE T.vorlage = :param2 AND COALESCE(T.HAUPTABSCHNITT, '') = ''"
    " ORDER BY T.ID RETURNING ID";

// The sub-sections: one under every section of the operation named like the
// row's HAUPTABSCHNITT as the operation stands before this statement (the
// rows it inserts are no parents), by ascending parent ID.
constexpr std::string_view kTemplateSubSections =
    "INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG, RUFNAME, EAL, KANAL, TAKTZEICHEN,"
    " LASTCHANGE_USER, PARENT)"
    " SELECT :param1, T.BEZEICHNUNG, T.RUFNAME, T.EAL, T.KANAL, T.TZ, :param3, P.ID"
    " FROM STANDARD_ABSCHNITTE T JOIN EINSATZABSCHNITTE P"
    " ON P.EINSATZNUMMER = :param1 AND P.BEZEICHNUNG = T.HAUPTABSCHNITT"
    " WHERE T.vorlage = :param2 AND COALESCE(T.HAUPTABSCHNITT, '') <> ''"
    " ORDER BY P.ID, T.ID RETURNING ID";

// The parameter numbers follow the value list in NewAbschnitt; change both together.
constexpr std::string_view kSingleSection =
    "INSERT INTO EINSATZABSCHNITTE (BEZEICHNUNG, EINSATZNUMMER, RUFNAME, EAL, KANAL, LASTCHANGE_USER,"
    " PARENT, TAKTZEICHEN) VALUES (:param1, :param2, :param3, :param4, :param5, :param6, :param7, :param8)"
    " RETURNING ID";

// Appends, so the IDs of several statements can gather in one list; an empty result adds nothing.
void CollectIds(Query& q, std::vector<long long>& ids) {
  for (; !q.Eof(); q.Next()) ids.push_back(q.Field(0).AsInteger());
}

}  // namespace

// Creates one section or all sections of a template, depending on how bezeichnung begins. The IDs
// returned by the inserts are collected and announced once the connection is released. Any
// exception is logged and answered with "error".
void NewAbschnitt(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  std::string answer = "error";
  response.SetContentType("text/plain");
  try {
    const std::string number = GuardedOperationNumber(request, session);
    const std::string bezeichnung = GetParam("bezeichnung", request);
    // Evaluated left to right: whether the operation is open is only asked when a number and a
    // name are present.
    if (number.empty() || bezeichnung.empty() || !CheckOperationOpen(request, response, session)) {
      response.SetText(answer);
      return;
    }
    const long long n = WholeNumberOrRaise(number);
    const std::string user = ChangeUserOf(session);
    std::vector<long long> ids;
    auto con = NewConnection();
    // The mark at the start selects the template branch; the rest of the text is the template's
    // name.
    if (bezeichnung.starts_with(kTemplateMark)) {
      const std::string vorlage = bezeichnung.substr(kTemplateMark.size());
      // One list serves both statements, which therefore must keep the same meaning for each
      // parameter: operation, template, user.
      const std::vector<DbValue> values{DbValue(n), DbValue(vorlage), DbValue(user)};
      // The main sections must come first, because the second statement looks up parents by name
      // among the operation's sections. In reverse order, a sub-section of "Nord" would find no
      // parent if "Nord" came only from this template. If the operation already had a "Nord",
      // there are two afterwards and the sub-section is made under each.
      CollectIds(*OpenQuery(*con, kTemplateMainSections, values), ids);
      CollectIds(*OpenQuery(*con, kTemplateSubSections, values), ids);
    } else {
      const std::string parent = GetParam("parent", request);
      // An empty parent and "-1" both mean a main section, which is stored with PARENT -1. Any
      // other text must be a whole number, or the request fails before the insert.
      const bool main = parent.empty() || parent == "-1";
      const long long parentId = main ? -1 : WholeNumberOrRaise(parent);
      CollectIds(*OpenQuery(*con, kSingleSection,
                            {DbValue(bezeichnung), DbValue(n), DbValue(GetParam("rufname", request)),
                             DbValue(GetParam("eal", request)), DbValue(GetParam("kanal", request)),
                             DbValue(user), DbValue(parentId),
                             DbValue(main ? kMainSectionSign : kSubSectionSign)}),
                 ids);
    }
    // Gives up the connection before the telegrams are sent; nothing below needs the database.
    con.reset();
    std::sort(ids.begin(), ids.end());
    // Exactly the sections this request made, ascending.
    for (long long id : ids) SendTelegram(BuildTelegram({"UPDATE", "ABSCHNITT", std::to_string(id)}));
    // Sent once per request, even when a template matched no rows and no single section was
    // announced.
    SendTelegram(BuildTelegram({"EINSATZ", "ABSCHNITTE", number}));
    answer = "ok";
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei NewAbschnitt: ") + e.what());
    answer = "error";
  }
  response.SetText(answer);
}

}  // namespace vek
