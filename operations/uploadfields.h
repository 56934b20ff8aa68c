// What an upload's parts give the request: their form fields as parameter
// lines, and the name a file is stored under.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_request.h"
#include "platform/multipart.h"

namespace vek {

// A part with a form-data Content-Disposition appends "name=value" to the
// request's parameters, after the lines of the URL (GetParam takes the first
// occurrence, so a URL parameter of the same name wins). The value is the
// file name for a file part, otherwise the part's first line, in which
// "<br>" becomes a carriage return and "#ae", "#AE", "#oe", "#OE", "#ue",
// "#UE", "#ss" become ä, Ä, ö, Ö, ü, Ü, ß. Names and values are UTF-8 when
// their bytes are valid UTF-8, else Windows-1252; a line feed, NUL or a
// carriage return sent in a name or a file name is dropped, so a part adds
// exactly one line.
void AddFormField(http::HttpRequest& request, const multipart::Part& part);

// The part's form value as AddFormField appends it.
std::string FormFieldValue(const multipart::Part& part);

// The stored name of an uploaded file name: the part after its last
// backslash, slash or colon, its bytes read as UTF-8 when valid, else as
// Windows-1252, every "?" removed.
std::string CleanUploadFileName(std::string_view uploaded);

// Raises std::runtime_error (for the log) for a stored name that cannot name
// a file of its own in the target folder: empty, ".", ".." or holding NUL
// or another control character.
void CheckStoredName(std::string_view name);

// The extension of a stored name in lower case with its dot ("" without).
std::string UploadExtension(std::string_view name);

}  // namespace vek
