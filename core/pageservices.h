// What the page engine takes from the service and from the modules that
// fill parts of a page: the service fields read by the placeholders, and the
// routines of the start box, the header badge, the collection-point
// adjustments, file links, status boards, the situation message list and the
// status colours. The service start sets them once, before requests are
// served (tests may set their own). A routine left empty leaves its tags in
// the page as they are; an empty StatusColorHTML gives "#FFFFFF".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/websession.h"

namespace vek {

struct PageServices {
  // Service fields.
  std::string version;
  std::string organisation;
  bool doreadcard = false;
  std::string sSecretKey_Files;

  // Collection-point adjustments ({UHS_INCLUDE}, card-reader button).
  std::function<std::string(const std::string& text, WebSession* session)> replaceuhs;
  // Open-message badge in the page header.
  std::function<std::string(const std::string& text, WebSession* session)> InsertCommandInfo;
  // The start box put in place of {START}.
  std::function<std::string(WebSession* session)> BuildStartBox;
  // File and run-card tags.
  std::function<std::string(const std::string& text)> ExpandFileTags;
  // Status boards {tableau}id{/tableau}.
  std::function<std::string(const std::string& text)> ExpandTableaus;
  // The situation's message list for {commandlist}; params is the request's
  // parameter text.
  std::function<std::string(WebSession* session, const std::string& params)> Makecommandlist;
  // Operation references of situation pages turned into links.
  std::function<std::string(const std::string& text)> LinkEinsatzRefs;
  // CSS colour (#rrggbb) of a status digit; "#FFFFFF" for anything else
  // (the service's ServerOptions::StatusColorHTML).
  std::function<std::string(const std::string& status)> StatusColorHTML;
};

// Replaces the services for every later render.
void SetPageServices(std::shared_ptr<const PageServices> services);
// The current services (an empty set until the start sets them).
std::shared_ptr<const PageServices> GetPageServices();

}  // namespace vek
