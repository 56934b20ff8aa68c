/*
 * Turns a table of paths into request handlers that read parameters, run a query and write its
 * result into the response. RegisterGetEndpoints walks the table and installs for each row what
 * GetEndpointHandler builds from it. When a request comes in, the wrapper made by Handler takes a
 * connection, tests the Ort and calls the row's answer with a Call that bundles request, Ort and
 * connection. Answers report trouble by throwing, which the wrapper turns into a 500; the master
 * data answer alone sets a status itself, 400 for a missing or unlisted table.
 */
#include "api/getendpoints.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "api/apikonfig.h"
#include "api/outboundqueries.h"
#include "api/stammdaten.h"
#include "core/db_format.h"
#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/wholenumber.h"
#include "platform/text.h"

namespace vek {

namespace {

// The strict reader's exception is not caught here: it travels through the answer to Handler, so
// "lastID=12x" ends the request as a 500 instead of counting as 12 or 0.
long long IntParam(const http::HttpRequest& request, std::string_view name) {
  const std::string value = PlainParam(request, name);
  return value.empty() ? 0 : WholeNumberOrRaise(value);
}

std::string NoOrt(std::string_view word) {
  return "Dem Benutzer ist kein Ort zugewiesen, dadurch können keine " + std::string(word) +
         " ausgelesen werden.";
}

// What a handler gives its query: the request, the caller's role and the
// connection it took.
struct Call {
  // References only: the request, the caller and the connection belong to the running handler
  // call, so an answer must not keep a Call, or anything pointing into it, after it returns.
  const http::HttpRequest& request;
  const std::string& ort;
  Connection& con;
  long long Int(std::string_view name) const { return IntParam(request, name); }
  std::string Text(std::string_view name) const { return PlainParam(request, name); }
};

using Answer = std::function<void(const Call&, http::HttpResponse&)>;

// Runs inside the catch blocks of Handler, so it must not throw itself; a failure while logging or
// answering is swallowed. The log line comes first and holds an excerpt, the response the whole
// message.
void Fail(http::HttpResponse& response, std::string_view handler, std::string_view message) noexcept {
  try {
    addlogsync("[ERROR] [" + std::string(handler) + "] " + LogExcerpt(message));
    response.SetStatus(500);
    response.SetContentType("text/plain");
    response.SetCharset("UTF-8");
    response.SetText(std::string(message));
  } catch (...) {
  }
}

// The common road: a connection, the empty Ort refused where the row says
// so (refusal not empty), the answer, failures as 500.
EndpointHandler Handler(std::string handler, std::string refusal, Answer answer) {
  // The closure owns its name, refusal and answer, since it is stored and called long after
  // Handler's parameters are gone.
  return [handler = std::move(handler), refusal = std::move(refusal), answer = std::move(answer)](
             http::HttpRequest& request, http::HttpResponse& response, const APICaller& caller) {
    try {
      // Taken inside the try, so a failing connection is answered like any other error. The
      // pointer dies with the try block, which means the connection is given up before Fail writes
      // the answer.
      std::unique_ptr<Connection> con = NewConnection();
      // The refusal is thrown rather than written directly, so it takes the same way as a failure:
      // logged under the handler's name and answered 500.
      if (!refusal.empty() && caller.ort.empty()) throw std::runtime_error(refusal);
      answer(Call{request, caller.ort, *con}, response);
    } catch (const std::exception& e) {
      Fail(response, handler, e.what());
    } catch (...) {
      Fail(response, handler, "Unbekannter Fehler");
    }
  };
}

void Json(http::HttpResponse& response, std::string text) {
  response.SetContentType("application/json");
  response.SetText(std::move(text));
}

// A JSON handler: the query's array is the answer.
Answer JsonAnswer(std::function<std::string(const Call&)> query) {
  return [query = std::move(query)](const Call& c, http::HttpResponse& response) { Json(response, query(c)); };
}

bool Level1() { return CurrentAPIKonfig().Level == 1; }

bool Send(std::string_view key) { return CurrentAPIKonfig().Switch(key); }

void GetENRfromUUID(const Call& c, http::HttpResponse& response) {
  const std::string uuid = c.Text("uuid");
  if (uuid.empty()) {
    // Without a uuid no query runs: the body and the content type are left empty and the status is
    // not touched.
    response.SetContentType("");
    response.SetText({});
    return;
  }
  response.SetContentType("text/plain");
  response.SetCharset("UTF-8");
  response.SetText(QueryENRFromUUID(c.con, uuid, c.ort));
}

void GetSchaeden(const Call& c, http::HttpResponse& response) {
  // Each number gets a statement of its own because C++ leaves the order of argument evaluation
  // open. With several bad values, the first one read here is the one reported.
  const long long operation = c.Int("einsatznummer");
  const long long lastID = c.Int("lastID");
  const long long id = c.Int("ID");
  std::string json = QuerySchaeden(c.con, operation, id, c.ort, lastID);
  // A damage the filtered query no longer shows (its operation closed or
  // no longer released) still tells the caller its identity.
  if (json == "[]" && id != 0) json = QueryUniqueIDJSON(c.con, "ea_schaeden", id);
  Json(response, std::move(json));
}

void GetStatusUpdates(const Call& c, http::HttpResponse& response) {
  if (Level1()) addlogsync("[DEBUG] Status update");
  std::string text = StatusUpdatesText(c.con);
  // Delimited text, not JSON: labelled as what it is, so that no client or
  // gateway parses it as JSON.
  response.SetContentType("text/plain");
  response.SetCharset("UTF-8");
  // Must stay before the move below, which leaves text without its content.
  if (Level1()) addlogsync("[DEBUG] Outgoing CSV: " + LogExcerpt(text));
  response.SetText(std::move(text));
}

void GetLagekarte(const Call& c, http::HttpResponse& response) {
  const std::string user = c.Text("lage_user");
  if (Level1()) {
    // The endpoint's own path with the query: a URL token in front of the
    // path stays out of the log.
    const std::string& query = c.request.query();
    addlogsync("[DEBUG] Lagekarten update: " +
               LogExcerpt("/api/getlagekarte" + (query.empty() ? std::string() : "?" + query)));
    addlogsync("[DEBUG] Lagekarten user: " + LogExcerpt(user));
  }
  response.SetContentType("application/xml");
  response.SetCharset("UTF-8");
  response.SetText(QueryLagekarte(c.con, user));
}

void GetDelUpdates(const Call& c, http::HttpResponse& response) {
  if (Level1()) addlogsync("[DEBUG] Delete update");
  const long long lastID = c.Int("lastID");
  const long long operation = c.Int("einsatznummer");
  // The three switches say which kinds of deletion are asked for, in the order SRess, SScha, SPat.
  // All are plain booleans, so the compiler would not notice a swap.
  Json(response, QueryDelUpdates(c.con, Send("SRess"), Send("SScha"), Send("SPat"), operation, c.ort, lastID));
}

void GetStammdaten(const Call& c, http::HttpResponse& response) {
  const std::string table = c.Text("tabelle");
  if (table.empty()) {
    response.SetStatus(400, "Es muss eine Tabelle übergeben werden");
    response.SetText({});
    return;
  }
  const StammdatenFelder& felder = CurrentStammdatenFelder();
  // "all" is answered from the field list alone, without a query, and is tested before Find, so a
  // table of that name could not be fetched.
  if (table == "all") {
    std::string names;
    for (const auto& [name, columns] : felder.Tables()) {
      if (!names.empty()) names += "\",\"";
      // Only the inner separators are added here and the outer quotes below: a and b become a","b
      // and then ["a","b"]. An empty list gives [] and not [""].
      names += name;
    }
    std::string content = "{\"Stammdaten\":[" + (names.empty() ? std::string() : "\"" + names + "\"") + "]}";
    if (Level1()) addlogsync("Outgoing Stammdaten: " + LogExcerpt(content));
    Json(response, std::move(content));
    return;
  }
  // The table name comes from the request, and it reaches the query only when the field list knows
  // it. The columns always come from that list, never from the caller.
  const std::optional<std::string> columns = felder.Find(table);
  if (!columns) {
    response.SetStatus(400, "Die übergebene Tabelle kann nicht übermittelt werden");
    response.SetText({});
    return;
  }
  std::size_t rows = 0;
  std::string content = QueryStammdatenCSV(c.con, table, *columns, &rows);
  // The count only: the rows may hold password hashes and login keys.
  if (Level1()) addlogsync("Outgoing Stammdaten: " + table + ", " + std::to_string(rows) + " Zeilen");
  response.SetContentType("text/csv");
  response.SetText(std::move(content));
}

struct Row {
  // The views point at string literals in Rows, which live as long as the program; a temporary
  // string here would leave them dangling.
  std::string_view path;
  std::string_view handler;
  std::string refusal;  // empty: an empty Ort is passed on
  Answer answer;
};

// Built on the first call and kept for the life of the program, so the returned reference and
// pointers to rows stay valid. Initialisation of a local static is thread-safe.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"/api/geteinsaetze", "getEinsaetze", NoOrt("Einsaetze"), JsonAnswer([](const Call& c) {
         const long long operation = c.Int("einsatznummer");
         const long long lastID = c.Int("lastID");
         return QueryEinsaetze(c.con, Send("SEinsatzStatus"), operation, c.ort, lastID);
       })},
      {"/api/getenrfromuuid", "getENRfromUUID", NoOrt("Einsatzinfos"), GetENRfromUUID},
      {"/api/geteinsatzabschluss", "getEinsatzAbschl", NoOrt("Einsaetze"), JsonAnswer([](const Call& c) {
         // With einsatznummer read beforehand only one parameter is left inside the argument list,
         // so the order of reading stays fixed here too.
         const long long operation = c.Int("einsatznummer");
         return QueryEinsatzabschluss(c.con, operation, c.ort, c.Int("lastID"));
       })},
      {"/api/getrueckmeldungen", "getRueckmeldungen", NoOrt("Rückmeldungen"), JsonAnswer([](const Call& c) {
         const long long operation = c.Int("einsatznummer");
         return QueryRueckmeldungen(c.con, operation, c.ort, c.Int("lastID"));
       })},
      {"/api/geteinsatzverlauf", "getEinsatzverlauf",
       "Dem Benutzer ist kein Ort zugewiesen, dadurch kann kein Einsatzverlauf ausgelesen werden.",
       JsonAnswer([](const Call& c) {
         const long long operation = c.Int("einsatznummer");
         return QueryEinsatzverlauf(c.con, operation, c.ort, c.Int("lastID"));
       })},
      {"/api/geteinsatzabschnitte", "getEinsatzabschnitte", NoOrt("Einsatzabschnitte"),
       JsonAnswer([](const Call& c) {
         const long long operation = c.Int("einsatznummer");
         const long long lastID = c.Int("lastID");
         // This query takes the ID before the operation, while the units, damages and patients
         // take it after. All are long long, so a mix-up compiles.
         return QueryAbschnitte(c.con, c.Int("ID"), operation, c.ort, lastID);
       })},
      {"/api/getmassnahmen", "getMassnahmen", NoOrt("Massnahmen"), JsonAnswer([](const Call& c) {
         const long long operation = c.Int("einsatznummer");
         return QueryMassnahmen(c.con, operation, c.ort, c.Int("lastID"));
       })},
      {"/api/getressourcen", "getRessourcen", NoOrt("Ressourcen"), JsonAnswer([](const Call& c) {
         const long long operation = c.Int("einsatznummer");
         const long long lastID = c.Int("lastID");
         return QueryRessourcen(c.con, operation, c.Int("ID"), c.ort, lastID);
       })},
      {"/api/getschaeden", "getSchaeden", NoOrt("Schäden"), GetSchaeden},
      {"/api/getpatienten", "getPatienten", NoOrt("Patienten"), JsonAnswer([](const Call& c) {
         const long long operation = c.Int("einsatznummer");
         const long long lastID = c.Int("lastID");
         return QueryPatienten(c.con, operation, c.Int("ID"), c.ort, lastID);
       })},
      {"/api/getfotos", "getFotos", NoOrt("Fotos"), JsonAnswer([](const Call& c) {
         const long long operation = c.Int("einsatznummer");
         const long long lastID = c.Int("lastID");
         // Here lastID comes before ID and the Ort is last, unlike the patients above.
         return QueryFotos(c.con, operation, lastID, c.Int("ID"), c.ort);
       })},
      {"/api/getereignisse", "getEreignisse", "",
       JsonAnswer([](const Call& c) { return QueryEreignisse(c.con, c.Int("lastID")); })},
      {"/api/getemdispo", "getEMDISPO", "", JsonAnswer([](const Call& c) {
         // The rows from here on carry no refusal, so a caller with an empty Ort gets through to
         // the query and the Ort is handed over as it is.
         const std::string rufname = c.Text("rufname");
         const long long operation = c.Int("einsatznummer");
         const long long lastID = c.Int("lastID");
         return QueryEMDispo(c.con, rufname, operation, lastID, c.ort);
       })},
      {"/api/getementz", "getEMEntz", "",
       JsonAnswer([](const Call& c) { return QueryEMEntz(c.con, c.Text("rufname"), "*"); })},
      {"/api/getemabschnitt", "getEMAbschn", "",
       JsonAnswer([](const Call& c) { return QueryEMAbschnitt(c.con, c.Text("rufname"), c.ort); })},
      {"/api/getembesatzung", "getEMBes", "",
       JsonAnswer([](const Call& c) { return QueryEMBesatzung(c.con, c.Text("rufname"), c.ort); })},
      {"/api/getembesea", "getEMBesEa", "", JsonAnswer([](const Call& c) {
         const std::string rufname = c.Text("rufname");
         return QueryEMBesEa(c.con, rufname, c.Int("einsatznummer"), c.ort);
       })},
      {"/api/getdelupdates", "getDelUpdates", "", GetDelUpdates},
      {"/api/getstatusupdates", "getStatusUpdates", "", GetStatusUpdates},
      {"/api/getlagekarte", "getLagekarte", "", GetLagekarte},
      {"/api/getstammdaten", "getStammdaten", "", GetStammdaten},
  };
  return rows;
}

}  // namespace

// Walks the "name=value" lines parted by CR LF and stops at the first matching name, even if its
// value is empty: "lastID=" followed by "lastID=5" gives "". Lines without "=" are passed over.
std::string PlainParam(const http::HttpRequest& request, std::string_view name) {
  std::string_view rest = request.params();
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    // Without a further line break the line above was the last one; an empty rest then ends the
    // loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && text::SameTextAscii(line.substr(0, eq), name))
      return std::string(line.substr(eq + 1));
  }
  return {};
}

std::string StatusUpdatesText(Connection& con) {
  // A unit without a time stamp makes the comparison NULL and is left out; one stamped in the
  // future gives a negative difference and is included.
  auto q = OpenOutboundRows(con,
                            "SELECT rufname, status, zeitstempel FROM einsatzmittel "
                            "WHERE TIMEDIFF(NOW(), zeitstempel) < '24:00:00'");
  std::string out = "rufname,status,zeitstempel";
  for (; !q->Eof(); q->Next()) {
    std::string line = q->Field(0).AsString() + "," + q->Field(1).AsString() + "," +
                       FormatDateTimePattern(q->Field(2).AsDateTime(), "dd.mm.yyyy hh:nn:ss");
    // The ";" parts the lines, so a line holding one is quoted as a whole, not field by field, and
    // inner quotes are doubled: a unit A"1 with status 2 starts as "A""1,2, and closes with a
    // quote. A comma inside a field does not cause quoting.
    if (line.find_first_of("\";") != std::string::npos) {
      std::string quoted = "\"";
      for (char ch : line) {
        if (ch == '"') quoted += '"';
        quoted += ch;
      }
      line = quoted + '"';
    }
    // Put in front of each line, so there is no trailing separator and without units the header
    // stands alone.
    out += ';';
    out += line;
  }
  return out;
}

// Compares the path exactly, letter case included, and gives each caller a new handler with its
// own copy of the row's refusal and answer.
EndpointHandler GetEndpointHandler(std::string_view path) {
  for (const Row& row : Rows())
    if (row.path == path) return Handler(std::string(row.handler), row.refusal, row.answer);
  throw std::invalid_argument("Kein GET-Endpoint " + std::string(path));
}

void RegisterGetEndpoints() {
  // The lookup searches from the top again, so if a path stood in two rows, both rounds would
  // install the first row's handler.
  for (const Row& row : Rows()) SetEndpointHandler(row.path, GetEndpointHandler(row.path));
}

}  // namespace vek
