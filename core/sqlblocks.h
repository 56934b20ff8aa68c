// SQL blocks of page templates: {sql}query|row template{/sql}, with nested
// {innersql}query|row{/innersql} blocks run once per outer row, %NAME%
// fields, %STATUSFARBE% and one {sqlnavigation}count query{/sqlnavigation}
// block that becomes page buttons. Request values ({$name}) in a query are
// always bound as parameters, never written into its text.
#pragma once

#include <string>
#include <string_view>

#include "core/pageproducer.h"
#include "core/websession.h"

namespace vek {

class Connection;
class Query;

// Expands every {sql} block of the text, all on one connection: the given
// one, or one taken from the request's pool (or the pool of "VEK") and
// given back at the end. Raises DatabaseUnreachable when no connection can
// be had or it is lost on the way; every other failure is logged and leaves
// the text as far as it got.
std::string SQL2HTML(const std::string& text, Connection* connection, const PageRequest& request,
                     WebSession* session);

// Sets the query's statement from a block's query text and opens it: only a
// text beginning with "select" or "with" runs (otherwise the one-row query
// "select 'Fehler' from optionen LIMIT 1"); each {$name} becomes a
// parameter bound with the request value. Never raises; on failure the
// query stays closed.
void ParseandExecute(Query& query, std::string_view sqlText, const PageRequest& request,
                     WebSession* session);

// Replaces the first {sqlnavigation} block of the text by page buttons; on
// failure the text stays as it was.
std::string MakeSQLNavigation(Query& query, const std::string& text, const PageRequest& request);

}  // namespace vek
