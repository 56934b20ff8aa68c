/*
 * Answers report requests as PDF files and saves operation reports to a folder. Makereport takes
 * the report lock, checks the role's right and the operation's visibility, then has Getreport
 * build the HTML and doreport turn it into a temporary PDF for the response. Labels skip the HTML
 * step, and the communication plan goes to a hook. saveeinsatzbericht takes the same lock but
 * writes straight to the configured folder. The hooks are shared by the whole process.
 */
#include "documents/reports.h"

#include <exception>
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/filepaths.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/rights.h"
#include "core/sqlblocks.h"
#include "core/sitedispatch.h"
#include "core/tagblocks.h"
#include "core/webcontext.h"
#include "documents/html2pdf.h"
#include "documents/labels.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "platform/paths.h"

namespace vek {

namespace fs = std::filesystem;

namespace {

// A document that could not be made whole: the error page with the
// failure's message, status 500, never an empty document.
void AnswerDocumentFailure(std::string_view message, http::HttpResponse& response) {
  SendErrorPage(HtmlEscape("Das Dokument konnte nicht erstellt werden: " + std::string(message), false), response);
  // Set after the page, so that 500 is the final status whatever SendErrorPage sets.
  response.SetStatus(500);
}

}  // namespace

// The one set of hooks, created on first use and returned by reference so that other modules can
// fill it in.
ReportServices& ReportModuleHooks() {
  static ReportServices services;
  return services;
}

// The hook must be set before the first report runs: if it were set later, one caller could hold
// the own mutex while another holds the service's, and the two would not exclude each other.
std::timed_mutex& ReportLock() {
  static std::timed_mutex own;
  const auto& service = ReportModuleHooks().reportMutex;
  return service ? service() : own;
}

namespace reports {

// Names become part of a file path, so separators and ".." anywhere are refused, even in "a..b".
// The bytes are read as unsigned, so umlauts pass instead of counting as negative control
// characters.
bool IsPlainReportName(std::string_view name) {
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

bool ReportAllowed(const fs::path& programFolder, std::string_view role, std::string_view name) {
  if (!IsPlainReportName(name)) return false;
  const auto found = paths::ResolveNoCase(programFolder, "reports.dat");
  const IniFile ini(found ? *found : programFolder / "reports.dat");
  // The role is the section and the report name the key. A missing entry reads as 0 and refuses
  // the report.
  return ini.ReadInteger(role, name, 0) != 0;
}

fs::path OperationReportFile(std::string_view folderText, std::string_view number) {
  const std::tm now = clock::LocalTime(clock::Now());
  char date[48];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions. A second report for the same
  // operation on the same day gets the same name.
  std::snprintf(date, sizeof date, "%04d_%02d_%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  const std::string name = std::string(date) + "_" + std::string(number) + ".pdf";
  if (folderText.empty()) return fs::current_path() / name;  // the working folder
  const auto folder = MapDocumentPath(folderText);
  std::error_code ec;
  if (!folder || !fs::is_directory(*folder, ec))
    throw std::runtime_error("Ordner \"" + std::string(folderText) + "\" nicht gefunden");
  return *folder / name;
}

}  // namespace reports

std::string ReportReadRefusal(std::size_t maxRows, std::size_t maxBytes, bool rowsOver) {
  // The shift by 20 turns bytes into whole megabytes, rounded down: 67108864 gives 64.
  return "Der Bericht ist zu umfangreich (mehr als " +
         (rowsOver ? std::to_string(maxRows) + " Datenzeilen" : std::to_string(maxBytes >> 20) + " MB Daten") +
         ")";
}

std::string Getreport(std::string_view name, http::HttpRequest& request, http::HttpResponse&,
                      WebSession* session, std::string* refusal) {
  if (name.empty()) return std::string();
  try {
    // The budget is not passed to BuildPage, so it has to exist before the call and is asked
    // afterwards. A page built over the limit is dropped, not returned in part.
    SqlReadBudget budget(kMaxReportRows, kMaxReportHtmlBytes);
    std::string text = BuildPage("reports\\" + std::string(name) + ".txt", "", session,
                                 sitedispatch::MakePageRequest(request));
    if (!budget.exceeded()) return text;
    // When both limits are exceeded, the message names the rows.
    const std::string why = ReportReadRefusal(budget.maxRows(), budget.maxBytes(), budget.rows() > budget.maxRows());
    // Stored before the throw, so the caller can tell a report that is too large from one that is
    // merely empty.
    if (refusal) *refusal = why;
    throw ReportTooLarge(why);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei \"Getreport\". (") + e.what() + ")");
  }
  return std::string();
}

void doreport(std::string_view html, http::HttpRequest& request, http::HttpResponse& response) {
  // Written to the log with a failure: 1 is creating the file, 2 writing the document, 3 handing
  // it to the response.
  std::string step = "1";
  fs::path file;
  try {
    file = reports::CreateReportTempFile();
    step = "2";
    std::string failure;
    if (GetParam("name", request) == "etikett")
      makeetikett(file, GetParam("id", request), GetParam("small", request) == "1", &failure);
    else {
      std::string refusal;
      html2pdffile(file, html, GetParam("format", request) == "quer", {}, &refusal, &failure);
      // A refusal is answered with its own page and no log entry, while a failure is thrown and
      // ends as status 500.
      if (!refusal.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
        SendErrorPage(HtmlEscape(refusal, false), response);
        return;
      }
    }
    // A document not written whole (a full disk, a folder that takes no
    // file) is a failure of the request, never an empty document.
    if (!failure.empty()) throw std::runtime_error(failure);
    step = "3";
    // The file was made empty to reserve its name; empty still means that
    // no document was written.
    std::error_code ec;
    // Removing the empty file leaves SetFile nothing to open, which leads to the error page. The
    // test of ec covers a size that could not be read.
    if (fs::file_size(file, ec) == 0 || ec) fs::remove(file, ec);
    if (!response.SetFile(file, {}, true))
      throw std::runtime_error("Datei \"" + file.string() + "\" kann nicht geöffnet werden");
  } catch (const std::exception& e) {
    std::error_code ec;
    // The path is still empty when creating the file failed. The error_code overload keeps the
    // clean-up from raising inside the handler.
    if (!file.empty()) fs::remove(file, ec);
    addlogsync("Fehler bei \"doreport\". (" + step + " " + e.what() + ")");
    AnswerDocumentFailure(e.what(), response);
  }
}

namespace {

// A department or section session asks only for documents of operations it
// may see; a number that names no operation keeps its own (empty) answer.
bool OperationVisible(const http::HttpRequest& request, const WebSession* session) {
  if (!SessionIsLimited(session)) return true;
  const auto number = ParseWholeNumber(GetParam("einsatznummer", request));
  if (!number) return true;
  auto con = NewConnection();
  // Existence is tested first, so that an unknown number is not answered as a forbidden one.
  if (OpenQuery(*con, "SELECT EINSATZNUMMER FROM EINSAETZE WHERE EINSATZNUMMER = :param1",
                {DbValue(static_cast<long long>(*number))})
          ->Eof())
    return true;
  return SessionMaySeeOperation(*con, session, *number);
}

}  // namespace

void Makereport(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::string name = GetParam("name", request);
  // Deferred, because labels and other reports wait differently. Once taken, the lock is held
  // until the return, so the document is also written under it.
  std::unique_lock<std::timed_mutex> lock(ReportLock(), std::defer_lock);
  if (name == "etikett") {
    // A label request gives up after kLabelWait and answers 503, while other reports wait as long
    // as it takes.
    if (!lock.try_lock_for(kLabelWait)) {
      response.SetStatus(503);
      response.SetContentType("text/plain");
      response.SetText(std::string(kPrintBusy));
      return;
    }
  } else {
    lock.lock();
  }
  try {
    if (!reports::ReportAllowed(CurrentWebContext().ProgramFolder(), sitedispatch::Role(session), name)) {
      SendErrorPage("Keine Berechtigung zum Aufrufen der Vorlage.", response);
      return;
    }
    if (!OperationVisible(request, session)) {
      addlogsync("Bericht \"" + name + "\" abgelehnt: Einsatz " + GetParam("einsatznummer", request) +
                 " ist für " + (session ? session->Value("benutzer") : std::string()) + " nicht freigegeben.");
      SendErrorPage("Keine Berechtigung!", response);
      response.SetStatus(403);
      return;
    }
    if (name == "kommplan") {
      const auto& plan = ReportModuleHooks().makekommplan;
      // Caught below, so a missing hook is logged and answered with status 500.
      if (!plan) throw std::runtime_error("Kommunikationsplan nicht verfügbar");
      plan(request, response, session);
    } else if (name == "etikett") {
      doreport("", request, response);
    } else {
      std::string refusal;
      const std::string html = Getreport(name, request, response, session, &refusal);
      // Getreport returns an empty text with a refusal, so this must come before doreport, which
      // would otherwise print an empty page.
      if (!refusal.empty()) return SendErrorPage(HtmlEscape(refusal, false), response);
      doreport(StripeRows(html), request, response);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei \"Makereport\". (") + e.what() + ")");
    AnswerDocumentFailure(e.what(), response);
  }
}

void saveeinsatzbericht(std::string_view html, http::HttpRequest& request) {
  // The mutex is not recursive: a thread that already holds it, as inside Makereport, must not
  // call this. Failures caught here are only logged, and the caller gets no sign of them.
  std::lock_guard<std::timed_mutex> lock(ReportLock());
  try {
    const std::string number = GetParam("keyvalue", request);
    // The number becomes part of the file name, so only digits are accepted: "12/3" is refused
    // before a path is built.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
      throw std::runtime_error("Ungültige Einsatznummer \"" + number + "\"");
    const std::string folder = CurrentWebContext().Ini().ReadString("Einsatzbericht", "Pfad", "");
    const auto& organisation = ReportModuleHooks().organisation;
    html2pdffile(reports::OperationReportFile(folder, number), html, true,
                 PdfInfo{"Einsatzbericht - Nummer " + number, organisation ? organisation() : std::string()});
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei \"saveeinsatzbericht\". (") + e.what() + ")");
  }
}

}  // namespace vek
