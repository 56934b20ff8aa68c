// Status boards: the {tableau}id{/tableau} blocks of a page, each a grid of
// resource cells (call sign, status digit, time of the last status, a
// background colour for the resource's state) and label cells, read from
// TABLEAUS and TABLEAUS_EM. Every database value written into a cell is
// HTML-escaped.
#pragma once

#include <string>
#include <string_view>

namespace vek {

class DbPool;
class Query;
struct ServerOptions;

// Every {tableau}id{/tableau} block (case ignored) replaced by its board; the
// same block several times is built once. A failure of the pass is logged as
// "Fehler bei Erstellen des Tableaus. (...)" and gives the text unchanged.
std::string ExpandTableaus(const std::string& text, const ServerOptions& options,
                           DbPool* pool = nullptr);

// The HTML table of one board (two queries on a pooled connection of its
// own). A database failure ends the table where it got.
std::string BuildTableau(std::string_view id, const ServerOptions& options,
                         DbPool* pool = nullptr);

// The two table cells of the resource cell the query stands on (columns of
// TABLEAUS_EM plus STATUS, EINSATZ and TZEIT); "Error <text>" on failure.
std::string TableauUnitCell(const Query& row, const ServerOptions& options);

}  // namespace vek
