#pragma once

#include "sql_text.h"

#include "jet/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jetdb {

// Access's own expressions (a column's DefaultValue, a ValidationRule) as
// SQL, where they have a plain equivalent. Everything that comes from the
// file goes into the SQL as a quoted name or a quoted literal, never as
// SQL text of its own (sql_text.h).

// A column a rule may name.
struct rule_column {
    std::string name;
    jet::column_type type;
};

// The DEFAULT clause's expression for a column of the given kind: a
// literal of that kind that the column holds (a whole number within its
// range, a text of at most text_chars characters), or Now() and Date();
// nothing for anything else, which a server might refuse.
std::optional<std::string> default_sql(std::string_view access, jet::column_type type, std::size_t text_chars,
                                       sql_dialect d);

// A ValidationRule as a CHECK's condition: comparisons, Between, In,
// Is [Not] Null, [Not] Like with * and ?, joined by And, Or and Not, over
// [column] names and literals of the columns' kinds. A column's own rule
// may leave its column out ("> 0 And < 10"): self is then that column.
// Nothing when any part does not translate, or the kinds do not agree.
std::optional<std::string> check_sql(std::string_view access, const std::vector<rule_column>& columns,
                                     const rule_column* self, sql_dialect d);

} // namespace jetdb
