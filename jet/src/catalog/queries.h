#pragma once

#include "jet/queries.h"

#include <string>

namespace jet::detail {

// Rows of a query that do not make a query: jet::error (damaged) naming it.
[[noreturn]] void query_damaged(const saved_query& q, const std::string& what);

} // namespace jet::detail
