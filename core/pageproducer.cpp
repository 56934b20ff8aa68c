#include "core/pageproducer.h"

#include <cstdint>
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

// The includes and the master page, found in one scan of the template (the
// closing tags as written).
enum EarlyTag { kInc, kIncEnd, kMaster, kMasterEnd };
const text::TagScan kEarlyTags{{"{inc}"}, {"{/inc}", false}, {"{master}"}, {"{/master}", false}};

// The tags of the passes after the SQL blocks.
enum LateTag { kParams, kCommandlist, kSeitentitel, kFile, kLaufkarte, kIf, kEndif, kHide, kTableau, kNobr,
               kStop, kHashes };
const text::TagScan kLateTags{{"{$", false},    {"{commandlist}"}, {"{SEITENTITEL}"},       {"{file"},
                              {"{laufkarte"},   {"{if"},           {"{endif"},              {"{----HIDE##}", false},
                              {"{tableau}"},    {"{nobr}"},        {"{stop}"},              {"###", false}};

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
    bool fileTags = true;  // unless the last step found none
    try {
      if (session && text::AsciiLower(session->Value("userlevel")) == "uhs" && services->replaceuhs)
        text = services->replaceuhs(text, session);
      if (path.find("start") != std::string::npos || path.find("header.htm") != std::string::npos)
        text = ReplacefromFile(path, std::move(text), request);
      // (a pass with nothing to do is not called: it would only copy the text)
      std::uint64_t early = kEarlyTags.Scan(text);
      const auto both = [&early](EarlyTag open, EarlyTag close) {
        return (early >> open & 1) != 0 && (early >> close & 1) != 0;
      };
      if (both(kInc, kIncEnd)) {
        text = Includepage(text, message, session, request);
        early = kEarlyTags.Scan(text);
      }
      if (both(kMaster, kMasterEnd)) text = IntegrateMaster(text, message, session, request);
      // (a copy: a failing pass leaves the text as the last whole step made it)
      text = ReplacePlaceholders(text, message, session, &fileTags);
    } catch (const std::exception& e) {
      addlogsync(PageError(path, " (1) ! (", e.what()));
    }

    // 8. file tags written in templates carry the key from here on
    if (fileTags) ReplaceAllTextIn(text, "{file\"", "{file" + services->sSecretKey_Files + "\"");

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

    // The tags the late passes look for, found in one scan of the page and
    // looked for again only after a pass that changed it.
    std::uint64_t late = kLateTags.Scan(text);
    const auto has = [&late](LateTag tag) { return (late & (std::uint64_t{1} << tag)) != 0; };
    const auto changed = [&late, &text] { late = kLateTags.Scan(text); };

    // 10. request parameters
    if (has(kParams)) {
      text = MakeParams(text, session, request);
      changed();
    }

    // 11. the situation's message list
    try {
      if (has(kCommandlist) && services->Makecommandlist) {
        text = ReplaceFirstText(text, "{commandlist}", services->Makecommandlist(session, request.params));
        changed();
      }
      if (path.find("\\lage") != std::string::npos && services->LinkEinsatzRefs) {
        text = services->LinkEinsatzRefs(text);
        changed();
      }
    } catch (const std::exception& e) {
      addlogsync(std::string("Fehler bei Makecommandlist: ") + e.what());
      changed();
    }

    // 12. to 17.
    try {
      // (the title stands at the top, where it is found at once)
      const std::size_t title = has(kSeitentitel) ? text::FindExact(text, "<!-- Titel:") : std::string::npos;
      if (title != std::string::npos) {
        const std::size_t from = title + 11;
        const std::size_t end = text::FindExact(text, "-->", from);
        const std::string value = end == std::string::npos ? std::string() : text.substr(from, end - from);
        // (a title that cannot make a tag leaves the others as they were)
        if (ReplaceAllTextIn(text, "{SEITENTITEL}", value)) {
          if (kLateTags.MayForm(value) != 0) changed();
          else late &= ~(std::uint64_t{1} << kSeitentitel);
        }
      }
      // (file and run-card tags all begin so)
      if (services->ExpandFileTags && (has(kFile) || has(kLaufkarte))) {
        text = services->ExpandFileTags(text);
        changed();
      }
      bool listed = false;
      text = ReplacefromFile(path, std::move(text), request, &listed);
      if (listed) changed();
      if (has(kIf) && has(kEndif)) {
        text = ExpandConditions(std::move(text));
        changed();
      }
      if (has(kHide)) {
        text = "<h1>Diese Seite ist für Sie gesperrt.</h1>";
        changed();
      }
      if (services->ExpandTableaus && has(kTableau)) {
        text = services->ExpandTableaus(text);
        changed();
      }
      if (has(kNobr) || has(kStop) || has(kHashes)) text = ExpandNobrStop(std::move(text), path);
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
