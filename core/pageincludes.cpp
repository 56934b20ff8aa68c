// Includes ({inc}name{/inc}) and master pages ({master}name{/master}).
#include <exception>
#include <stdexcept>
#include <string>

#include "core/logfile.h"
#include "core/pagefiles.h"
#include "core/pageproducer.h"
#include "core/tagblocks.h"

namespace vek {

namespace {
// A bound on blocks per pass, for pages whose blocks cannot be resolved.
constexpr int kMaxBlocks = 1000;
}  // namespace

// Each step resolves the first block and puts the result in for all its occurrences, so a name
// included twice in the same spelling is read once. A file that cannot be read raises, and the
// input comes back with none of its includes resolved.
std::string Includepage(const std::string& input, std::string_view message, WebSession* session,
                        const PageRequest& request) {
  std::string text = input;
  try {
    for (int n = 0; n < kMaxBlocks && ContainsText(text, "{inc}") &&
                    text.find("{/inc}") != std::string::npos;
         ++n) {
      const std::string block = ExtractTagBlock(text, "{inc}", "{/inc}");
      const std::string name = TextBetween(block, "{inc}", "{/inc}");
      const auto target = pagefiles::HtmlTarget(request.programFolder, name);
      if (!target) break;  // outside html: this block and all later ones stay
      const auto included = pagefiles::ReadPageFile(request.programFolder, *target);
      // Only a file with includes of its own is rendered here, under BuildPage's nesting limit.
      // Other files go in as read, and their tags are left to the later passes of the surrounding
      // page.
      if (included->hasInc)
        text = ReplaceAllText(block, BuildPage(*target, message, session, request), text);
      else
        text = ReplaceAllText(block, included->text, text);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Includepage: ") + e.what());
    return input;
  }
  return text;
}

std::string IntegrateMaster(const std::string& input, std::string_view message,
                            WebSession* session, const PageRequest& request) {
  std::string text = input;
  try {
    for (int n = 0; n < kMaxBlocks && ContainsText(text, "{master}") &&
                    text.find("{/master}") != std::string::npos;
         ++n) {
      const std::string block = ExtractTagBlock(text, "{master}", "{/master}");
      const std::string name = TextBetween(block, "{master}", "{/master}");
      const auto target = pagefiles::HtmlTarget(request.programFolder, name);
      if (!target) break;
      // The block has to be out of the content before it goes into the master, or the next step
      // would find it again.
      const std::string content = ReplaceAllText(block, "", text);
      const std::string master = BuildPage(*target, message, session, request);
      // The finished master becomes the text and the page goes in at {content}; a master without
      // that tag replaces the page entirely.
      text = ReplaceAllText("{content}", content, master);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Integration in Mastervorlage: ") + e.what());
    return input;
  }
  return text;
}

}  // namespace vek
