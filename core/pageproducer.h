// The page engine (module mdlpageproducer): every page and fragment of the
// browser application is made by BuildPage from a template, a text file
// below the program folder (html\..., also exports\ and reports\), in a fixed
// sequence of passes whose order is part of the template language.
//
// Template paths are logical Windows-style paths relative to the program
// folder ("html\lage\command.htm"). The passes test substrings of that text
// ("start", "header.htm", "\lage", "neue_nachricht") and the messages print
// it; only reading maps it to a file: "\" becomes "/", each component is
// tried exactly and then without case, and the file must lie inside the
// program folder (includes and master pages: inside its html folder).
// Templates and .rep lists are UTF-8 or UTF-16 with a byte-order mark,
// otherwise Windows-1252; pages are UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/db_value.h"
#include "core/pagetext.h"
#include "core/websession.h"

namespace vek {

class DbPool;

// What a render needs of the request and the service around it.
struct PageRequest {
  // The program folder; templates are named relative to it, includes and
  // master pages below its folder html.
  std::filesystem::path programFolder;
  // The request's parameter text (lines "name=value", each ended by CR LF).
  std::string params;
  // The pool the SQL blocks take their one connection from; nullptr: the
  // pool of the connection definition "VEK".
  DbPool* pool = nullptr;
};

// The database could not be reached for a page's SQL blocks (no connection,
// or the connection was lost while they ran): the page is not made, so no
// template with its blocks and placeholders goes out. The dispatcher
// answers the error page with kPageWithoutDatabase and status 503.
class DatabaseUnreachable : public DbError {
 public:
  using DbError::DbError;
};
inline constexpr std::string_view kPageWithoutDatabase = "Die Datenbank ist zur Zeit nicht erreichbar.";

// Renders a template. Raises only DatabaseUnreachable; other failures are
// logged and leave the best text there is ("Seite " + path + " nicht
// vorhanden." for a missing one; a single block that fails on a reachable
// database keeps its place).
std::string BuildPage(std::string_view templatePath, std::string_view message,
                      WebSession* session, const PageRequest& request);

// html\error.htm with its first {ERROR} (case ignored) replaced by the
// message, unescaped; empty (and a log line) when the file cannot be read.
std::string ErrorPage(std::string_view message, const std::filesystem::path& programFolder);
// The same beside the executable (vek::paths::ProgramFolder()).
std::string ErrorPage(std::string_view message);

// Whether the request's operation number ("einsatznummer") is one the
// session's user may see.
bool CheckParams(const PageRequest& request, WebSession* session);

// The passes of BuildPage, each taking the page text and giving it back
// changed. Nested renders (includes, master pages) run BuildPage again.
// applied, when given, tells whether the template has a list (the text may
// then have changed).
std::string ReplacefromFile(std::string_view templatePath, std::string text,
                            const PageRequest& request,
                            bool* applied = nullptr);
std::string Includepage(const std::string& text, std::string_view message, WebSession* session,
                        const PageRequest& request);
std::string IntegrateMaster(const std::string& text, std::string_view message,
                            WebSession* session, const PageRequest& request);
// fileTags: set to whether the result holds a file tag ({file").
std::string ReplacePlaceholders(std::string text, std::string_view message, WebSession* session,
                                bool* fileTags = nullptr);
std::string MakeParams(const std::string& text, WebSession* session, const PageRequest& request);
std::string ExpandConditions(std::string text);
std::string RemoveIflageMarkers(const std::string& text);
std::string ExpandNobrStop(std::string text, std::string_view templatePath);

// The text of a template file (lines joined with CR LF after each), read
// from the logical path; raises std::runtime_error when it cannot be read.
std::string ReadTemplate(std::string_view templatePath, const std::filesystem::path& programFolder);

}  // namespace vek
