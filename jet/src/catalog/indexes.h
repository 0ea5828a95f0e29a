#pragma once

#include "jet/schema.h"
#include "file/pages.h"
#include "catalog/definition.h"

#include <string>
#include <vector>

namespace jet::detail::reading {

// The logical indexes of a table, in the order of its definition, with the
// columns and flags of the index entries they use. Throws for a definition
// whose index part is damaged.
std::vector<index_def> read_indexes(page_source& src, const table_definition& def);

} // namespace jet::detail::reading
