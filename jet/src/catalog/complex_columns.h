#pragma once

// MSysComplexColumns: for each complex column of an ACE file (by its
// table's object id and its complex id), the hidden "flat" table that holds
// its items and the template table (MSysComplexType_*) that says what an
// item is.

#include "catalog/objects.h"
#include "jet/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jet::detail {

struct complex_column_entry {
    std::uint32_t table_id = 0;  // the conceptual table's masked object id
    std::optional<std::int32_t> complex_id;
    std::optional<std::string> column_name;
    std::uint32_t flat_id = 0;   // masked object ids
    std::uint32_t type_id = 0;
};

// Every row of MSysComplexColumns (def, read through rows). Throws jet::error
// (damaged, naming the file path) when a column it needs is missing.
std::vector<complex_column_entry> read_complex_columns(const std::string& path, const reading::table_definition& def,
                                                       row_source& rows);

// The entry of table_id's column c: by its complex id, or by its name where
// the column has none; nullptr if there is none.
const complex_column_entry* find_complex_column(const std::vector<complex_column_entry>& entries,
                                                std::uint32_t table_id, const column& c);

} // namespace jet::detail
