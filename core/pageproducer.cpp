#include "core/pageproducer.h"

#include <exception>
#include <string>
#include <utility>

#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/pagefiles.h"
#include "core/pageservices.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/sqlblocks.h"
#include "core/tagblocks.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vek {

namespace {

// Includes and master pages render through BuildPage again; a template that
// names itself, directly or through others, ends at this depth.
constexpr int kMaxNesting = 16;
thread_local int t_nesting = 0;

struct NestingGuard {
  NestingGuard() { ++t_nesting; }
  ~NestingGuard() { --t_nesting; }
};

std::string PageError(std::string_view templatePath, std::string_view group,
                      std::string_view error) {
  return "Fehler bei Erstellung der Seite \"" + std::string(templatePath) + "\"" +
         std::string(group) + std::string(error) + ")";
}

}  // namespace

std::string ReadTemplate(std::string_view templatePath, const std::filesystem::path& programFolder) {
  return pagefiles::ReadPageFile(programFolder, templatePath)->text;
}

std::string ErrorPage(std::string_view message, const std::filesystem::path& programFolder) {
  try {
    const std::string page = ReadTemplate("html\\error.htm", programFolder);
    return ReplaceFirstText(page, "{ERROR}", message);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler beim Erstellen der Fehlerseite: ") + e.what());
    return {};
  }
}

std::string ErrorPage(std::string_view message) { return ErrorPage(message, paths::ProgramFolder()); }

bool CheckParams(const PageRequest& request, WebSession* session) {
  try {
    if (!session) return true;
    if (session->Value("ort").empty() && session->Value("userlevel") != "abschnitt") return true;
    const std::string number = GetParam("einsatznummer", request.params);
    if (number.empty()) return true;
    return GetCheckedParam("einsatznummer", request.params, session, request.pool) == number;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei CheckParams: ") + e.what());
    return false;
  }
}

std::string BuildPage(std::string_view templatePath, std::string_view message,
                      WebSession* session, const PageRequest& request) {
  if (t_nesting >= kMaxNesting) {
    addlogsync("Fehler bei Erstellung der Seite \"" + std::string(templatePath) +
               "\": Vorlagen zu tief verschachtelt");
    return "Vorlage " + HtmlEscape(templatePath, false) + " zu tief verschachtelt.";
  }
  NestingGuard nesting;
  // One render with its includes and master pages looks each file up once.
  const paths::ResolveMemo memo;
  const std::string path(templatePath);
  try {
    // 1. the operation number of the request
    if (!CheckParams(request, session)) return ErrorPage("Keine Berechtigung!", request.programFolder);

    // 2. the template
    std::string text;
    try {
      text = ReadTemplate(path, request.programFolder);
    } catch (const std::exception&) {
      addlogsync("Fehler bei Laden der Vorlage \"" + path + "\"!");
      // The path may carry a request value (an export's name).
      return "Seite " + HtmlEscape(path, false) + " nicht vorhanden.";
    }

    const auto services = GetPageServices();

    // 3. to 7.
    try {
      if (session && text::AsciiLower(session->Value("userlevel")) == "uhs" && services->replaceuhs)
        text = services->replaceuhs(text, session);
      if (path.find("start") != std::string::npos || path.find("header.htm") != std::string::npos)
        text = ReplacefromFile(path, std::move(text), request);
      // (a pass with nothing to do is not called: it would only copy the text)
      if (ContainsText(text, "{inc}") && text.find("{/inc}") != std::string::npos)
        text = Includepage(text, message, session, request);
      if (ContainsText(text, "{master}") && text.find("{/master}") != std::string::npos)
        text = IntegrateMaster(text, message, session, request);
      text = ReplacePlaceholders(text, message, session);
    } catch (const std::exception& e) {
      addlogsync(PageError(path, " (1) ! (", e.what()));
    }

    // 8. file tags written in templates carry the key from here on
    ReplaceAllTextIn(text, "{file\"", "{file" + services->sSecretKey_Files + "\"");

    // 9. SQL blocks, all on one connection. From here on the text is the
    // size of the answer: each pass takes it and gives it back, changed
    // where it lies or made anew once, so that a page of megabytes is held
    // at most twice on its way.
    try {
      text = SQL2HTML(std::move(text), nullptr, request, session);
    } catch (const DatabaseUnreachable&) {
      throw;
    } catch (const std::exception& e) {
      addlogsync(PageError(path, " (SQL) ! (", e.what()));
    }

    // 10. request parameters
    if (text.find("{$") != std::string::npos) text = MakeParams(text, session, request);

    // 11. the situation's message list
    try {
      if (ContainsText(text, "{commandlist}") && services->Makecommandlist)
        text = ReplaceFirstText(text, "{commandlist}", services->Makecommandlist(session, request.params));
      if (path.find("\\lage") != std::string::npos && services->LinkEinsatzRefs)
        text = services->LinkEinsatzRefs(text);
    } catch (const std::exception& e) {
      addlogsync(std::string("Fehler bei Makecommandlist: ") + e.what());
    }

    // 12. to 17.
    try {
      const std::size_t title = text.find("<!-- Titel:");
      if (title != std::string::npos) {
        const std::size_t from = title + 11;
        const std::size_t end = text.find("-->", from);
        const std::string value = end == std::string::npos ? std::string() : text.substr(from, end - from);
        ReplaceAllTextIn(text, "{SEITENTITEL}", value);
      }
      // (file and run-card tags all begin so)
      if (services->ExpandFileTags && (ContainsText(text, "{file") || ContainsText(text, "{laufkarte")))
        text = services->ExpandFileTags(text);
      text = ReplacefromFile(path, std::move(text), request);
      if (ContainsText(text, "{if") && ContainsText(text, "{endif")) text = ExpandConditions(std::move(text));
      if (text.find("{----HIDE##}") != std::string::npos)
        text = "<h1>Diese Seite ist für Sie gesperrt.</h1>";
      if (services->ExpandTableaus) text = services->ExpandTableaus(text);
      if (ContainsText(text, "{nobr}") || ContainsText(text, "{stop}") ||
          text.find("###") != std::string::npos)
        text = ExpandNobrStop(std::move(text), path);
    } catch (const std::exception& e) {
      addlogsync(PageError(path, "!  2  (", e.what()));
    }
    return text;
  } catch (const DatabaseUnreachable&) {
    throw;
  } catch (const std::exception& e) {
    addlogsync(PageError(path, "!  2  (", e.what()));
    return {};
  }
}

}  // namespace vek
