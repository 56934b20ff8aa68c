// Values a handler sets for the generic form save (the key of an update,
// the author of a change, the operation a row belongs to). They win over
// lines of the same name the browser sent: the save takes them from
// SaveOptions, and they are appended to the request's parameters as well,
// so that the page shown afterwards can name them ({$keyvalue}).
#pragma once

#include <initializer_list>
#include <string_view>

#include "core/db_value.h"
#include "core/saveform.h"
#include "platform/http_request.h"

namespace vek {

// The key value of the update: options.keyValue and a line "keyvalue=".
void SetHandlerKey(http::HttpRequest& request, SaveOptions& options, std::string_view key);

// A column the handler fixes: options.fixed and a line "field<COLUMN>=".
// A column fixed before is replaced.
void SetHandlerField(http::HttpRequest& request, SaveOptions& options, std::string_view column,
                     std::string_view value);

// Removes the request's "field"/"fdate" lines for columns that only the
// system writes (authors and time stamps of a row), so a form cannot set
// them.
void DropClientFields(http::HttpRequest& request, std::initializer_list<std::string_view> columns);

}  // namespace vek
