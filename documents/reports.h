// Report requests (report.pdf?name=...): logged-in users fetch report
// templates of the folder reports as PDF documents, and patient labels and
// wristbands (name "etikett"); the communication plan (name "kommplan") is
// drawn by its own module. reports.dat beside the program says per user
// level which names a user may fetch. The operation handlers use Getreport
// and saveeinsatzbericht to store an operation report as a PDF file.
//
// All document production runs while the report mutex is held (the
// service's ReportMutex), so one document is made at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// What the report module takes from the service; filled once before the
// service starts.
struct ReportServices {
  // The service's report mutex; empty: one of this module.
  std::function<std::timed_mutex&()> reportMutex;
  // The organisation's name ([VEKweb] Organisation, read at start).
  std::function<std::string()> organisation;
  // The communication plan of report name "kommplan": reads its parameters
  // itself and writes the whole answer. Called with the report mutex held.
  std::function<void(http::HttpRequest&, http::HttpResponse&, WebSession*)> makekommplan;
};
ReportServices& ReportModuleHooks();

// The mutex every document producer holds while it draws.
std::timed_mutex& ReportLock();

// Patient labels and wristbands wait at most this long for a document that
// is being drawn, then answer status 503 with kPrintBusy, so a collection
// point never waits behind a long report.
inline constexpr std::chrono::milliseconds kLabelWait{300};
inline constexpr std::string_view kPrintBusy = "Der Druck ist zur Zeit belegt, bitte erneut versuchen.";

// The rows that the SQL blocks of one report may read in all; the text they
// make is bounded by the report's HTML limit (kMaxReportHtmlBytes). A report
// over either is refused with ReportReadRefusal before its layout.
inline constexpr std::size_t kMaxReportRows = 10000;
std::string ReportReadRefusal(std::size_t maxRows, std::size_t maxBytes, bool rowsOver);

// The answer of a report request (the dispatcher has set the content type
// "application/pdf").
void Makereport(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// The template reports\<name>.txt rendered by the page engine for the
// request; empty for an empty name or on failure (logged). Its SQL blocks
// read at most kMaxReportRows rows and kMaxReportHtmlBytes of text: a
// report over that gives an empty text, the refusal logged and given to
// refusal when asked for.
std::string Getreport(std::string_view name, http::HttpRequest& request, http::HttpResponse& response,
                      WebSession* session, std::string* refusal = nullptr);

// Writes the document (the label for name "etikett", else the HTML laid
// out, landscape for format "quer") to a fresh temporary file and makes it
// the answer's body, deleted once it has been sent. Failures are logged.
void doreport(std::string_view html, http::HttpRequest& request, http::HttpResponse& response);

// Stores the HTML as a landscape PDF "yyyy_mm_dd_<keyvalue>.pdf" in the
// folder of [Einsatzbericht] Pfad of vekweb.ini (a Windows folder mapped
// through [Dateipfade], or a Linux folder; empty: the working folder),
// titled "Einsatzbericht - Nummer <keyvalue>" with the organisation as
// author. A keyvalue that is not all digits writes nothing. Takes the
// report mutex; failures are logged, never raised.
void saveeinsatzbericht(std::string_view html, http::HttpRequest& request);

namespace reports {

// Whether reports.dat in the folder allows the report name for the role
// (the session's userlevel, "default" without one): its key reads as a
// non-zero integer. A name that is not a plain file name is never allowed.
bool ReportAllowed(const std::filesystem::path& programFolder, std::string_view role,
                   std::string_view name);

// A plain file name: not empty, no "/" or "\", no "..", no control
// character.
bool IsPlainReportName(std::string_view name);

// Creates a new, empty temporary file "vekreport" + yyyymmddhhnnss + a
// random number from 0 to 9999998 + ".pdf" in TMPDIR (unset: the system's
// temporary folder), exclusively: a name that exists already gets another
// number. Raises std::runtime_error when none can be made.
std::filesystem::path CreateReportTempFile();

// The file of a saved operation report for the folder text and number, at
// the present day.
std::filesystem::path OperationReportFile(std::string_view folderText, std::string_view number);

}  // namespace reports

}  // namespace vek
