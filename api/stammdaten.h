// Master data for the sync service: the rows of a table released in
// stammdatensync.ini as one line of delimited text.
//
// The table and column names come from the file: the table must be a table
// of the current database (information_schema.TABLES) and every column one
// of its columns (letter case ignored); both go into the statement in
// backticks, in the database's spelling. Text of the file never reaches the
// statement otherwise.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vek {

class Connection;
class Query;

// A table or column name of the file that the database does not have.
class StammdatenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value of a master-data record: "(NULL)" for NULL, floating-point
// values with ".", date-times "dd.mm.yyyy hh:nn:ss", any other value its
// text; then CR "#13", LF "#10", ";" "#59", "," "#44"; a value holding a
// double quote enclosed in double quotes, its quotes doubled.
std::string StammdatenValue(const Query& query, int field);

// The released columns text exactly as configured, then one record per row
// (values joined by ","), records joined by ";". Raises StammdatenError
// naming the table when the table or a column is not in the database.
// rows, when given, gets the number of records after the header.
std::string QueryStammdatenCSV(Connection& con, std::string_view table, std::string_view columns,
                               std::size_t* rows = nullptr);

}  // namespace vek
