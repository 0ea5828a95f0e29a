#pragma once

#include "catalog/definition.h"
#include "catalog/objects.h"
#include "jet/queries.h"

#include <string>

namespace jet::detail {

// Rows of a query that do not make a query: jet::error (damaged) naming it.
[[noreturn]] void query_damaged(const saved_query& q, const std::string& what);

// The queries of the catalog's objects, with their rows of MSysQueries
// (queries, read through rows); jet::read_queries.
std::vector<saved_query> read_queries(const std::string& path, const catalog& objects,
                                      const reading::table_definition& queries, row_source& rows);

} // namespace jet::detail
