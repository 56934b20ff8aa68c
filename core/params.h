// The one reader of request values. It works on the request's parameter
// text: lines "name=value", each ended by CR LF, the query's pairs first and
// then the form's, in the order received, already decoded to UTF-8 by the
// HTTP layer (platform/urlencoded.h builds the text).
//
// Matching rule: the lower-cased name followed by "=" is searched in the
// lower-cased text and its first occurrence counts wherever it stands: at a
// line start, at the end of a longer name (a form line fieldEINSATZNUMMER=12
// answers einsatznummer, lageid=5 answers id) or inside an earlier value.
// Forms rely on the suffix behaviour. A line appended by a handler therefore
// only takes effect when no earlier line matches.
//
// Word filter on every value read: "update " becomes "Update_ ", then
// "delete " becomes one blank, then "insert " is removed (case ignored).
#pragma once

#include <string>
#include <string_view>

#include "core/wholenumber.h"  // ParseWholeNumber for the numbers handlers read

namespace vek {

namespace http {
class HttpRequest;
}

// The value up to the next CR LF, filtered; empty when the name does not
// occur. Never raises.
std::string GetParam(std::string_view name, std::string_view params);
std::string GetParam(std::string_view name, const http::HttpRequest& request);

// The value of the request's own parameter, a pair of its query or then of
// an application/x-www-form-urlencoded body, whose name ends in name (case
// ignored; the first such pair counts), cut at CR LF and filtered as by
// GetParam. Unlike GetParam, text inside a value never counts, so a posted
// text holding "showsite=" or "action=" does not choose what the request
// does. For the parameters that decide the route and the action run; lines
// appended by handlers are not seen. Never raises.
std::string GetRouteParam(std::string_view name, const http::HttpRequest& request);

// Whether the request holds the parameter by GetParam's matching rule (the
// lower-cased name followed by "=" occurs), also with an empty value.
bool HasParam(std::string_view name, std::string_view params);
bool HasParam(std::string_view name, const http::HttpRequest& request);

// GetParam, the default when the value is empty.
std::string GetParamDef(std::string_view name, std::string_view params, std::string_view def);
std::string GetParamDef(std::string_view name, const http::HttpRequest& request, std::string_view def);

// GetParam, repaired when it holds UTF-8 that was read as single bytes
// (Windows-1252): "FÃ¼r" gives "Für". A value that is not such a text stays.
std::string GetParamUTF8(std::string_view name, std::string_view params);
std::string GetParamUTF8(std::string_view name, const http::HttpRequest& request);

// Every "~~zeilenumbruch" (case ignored) becomes one line feed.
std::string RestoreLineBreaks(std::string_view text);

}  // namespace vek
