#pragma once

#include "jet/properties.h"
#include "catalog/definition.h"
#include "file/pages.h"

namespace jet::detail::reading {

// The properties in a table's blob (MSysObjects.LvProp): the table's own
// block and one block per column, matched to def's columns by name. Empty
// props: none. Blocks naming no column of def (a column since deleted) are
// left out. A blob of an unknown form, or one that runs past itself,
// throws jet::error (damaged).
table_properties read_properties(const page_source& src, bytes props, const table_definition& def);

} // namespace jet::detail::reading
