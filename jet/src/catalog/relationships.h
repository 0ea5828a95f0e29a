#pragma once

#include "catalog/definition.h"
#include "catalog/objects.h"
#include "jet/schema.h"

#include <vector>

namespace jet::detail {

// The relationships of MSysRelationships (def, read through rows), in the
// order of their first row, each with its columns in their order.
std::vector<relationship> read_relationships(const reading::page_source& src, const reading::table_definition& def,
                                             row_source& rows);

} // namespace jet::detail
