#pragma once
// The width of every text column of the shipped schema (schema/tables.sql), for the entry
// fields that feed those columns: a field takes at most what its column holds, counted in
// characters as the database counts them (CHAR(n) holds n Thai characters). The widths are
// read from the schema text the program ships, so a column widened there widens every
// field bound to it.
#include <string_view>

namespace app::schema {

// The width in characters of table.column (names in any letter case) when it is a CHAR or
// VARCHAR column of the shipped schema; 0 for a column of another type or one the schema
// does not have (a field bound to it is then not limited here).
int ColumnWidth(std::string_view table, std::string_view column);

// The text of schema/tables.sql as it was when the program was built.
std::string_view ShippedTablesText();

}  // namespace app::schema
