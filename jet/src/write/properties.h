#pragma once

#include "jet/properties.h"
#include "jet/table_def.h"

#include <string>

namespace jet::detail {

// The property blob (MSysObjects.LvProp) of a table as Access lays it out:
// the names, the table's own block (its name left empty, as Access leaves
// it), then a block per column that has properties. Empty when the table
// and its columns have none. Throws std::invalid_argument for a value that
// does not fit its kind or its text's code page.
std::string encode_properties(const table_def& table, bool jet3);

} // namespace jet::detail
