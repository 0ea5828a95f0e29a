#pragma once

#include "sql_text.h"

#include "jet/queries.h"

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jetdb {

// Access's select queries as views of another database. The translation
// is one parser for Access SQL and, per target, a table of what differs:
// literals, operators, and each Access function as a template in
// which {1}, {2}, ... stand for the translated arguments.

struct function_template {
    std::string_view access;  // the Access function, matched ignoring case
    int arguments;            // how many it takes in this form
    std::string_view sql;
};

struct view_dialect {
    std::string_view name;
    std::string_view concat;        // Access's a & b, which takes NULL as ""
    std::string_view true_value, false_value;
    std::string_view like;          // Access's LIKE ignores case
    std::string_view date_literal;  // {1}: YYYY-MM-DD HH:MM:SS
    std::string_view divide;        // Access's / divides as doubles
    std::string_view integer_divide, modulo, power;
    std::span<const function_template> functions;  // before the common ones
    // Format(x, "yyyy-mm-dd"): the pieces of a date format, and the call
    // around them ({f}: the format); Format(x, "0.00"): {d} decimals.
    std::string_view date_format;
    std::string_view year4, year2, month, day, hour, minute, second;
    std::string_view number_format;
};

const view_dialect& sqlite_views();
const view_dialect& postgres_views();
const view_dialect& mysql_views();

// Access SQL that has no translation; what() says why.
class untranslatable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct translated_select {
    std::string sql;
    std::vector<std::string> sources;  // the tables and queries it reads from, as named
};

// A SELECT (or UNION) of Access SQL, in the dialect; throws untranslatable.
translated_select translate_select(std::string_view access_sql, const view_dialect& d);

// What becomes of one saved query: a view, or a comment with the reason.
struct view_entry {
    std::string name;
    jet::query_kind kind = jet::query_kind::select;
    std::string access_sql;  // empty if it could not be rebuilt
    std::string create;      // CREATE VIEW ..., empty if it stays a comment
    std::string reason;      // why it stays a comment
    std::vector<std::string> sources;  // the tables and queries it reads from
};

// The user's queries (not the forms' own) in the order their views can be
// made: each after the queries it reads from. A query that depends on one
// that stays a comment stays a comment too.
std::vector<view_entry> plan_views(const std::vector<jet::saved_query>& queries, const view_dialect& d);

// Turns an entry into a comment, with the reason given, as when its view
// does not run; entries that read from it follow it.
void keep_as_comment(std::vector<view_entry>& plan, std::size_t index, const std::string& reason);

// The entry as SQL comment lines: the query's name, kind and reason, then
// its Access SQL.
std::string view_comment(const view_entry& e);

// The plan as parts of a script for psql (postgres) or the mariadb client
// (mysql), in the plan's order, each part whole with its line ends: a
// view's CREATE runs in a guard, so that one the server refuses is left
// out with the server's reason (PostgreSQL: a NOTICE; MySQL: a row of
// output) and the script goes on; the other entries are view_comment.
// MySQL's parts need the mode that mysql_session_sql sets.
std::vector<std::string> guarded_views(const std::vector<view_entry>& plan, sql_dialect d);

} // namespace jetdb
