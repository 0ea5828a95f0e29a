#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

class database;

// The saved queries of a database, as MSysQueries holds them: each query is
// a run of rows, one per part (its kind and flags, parameters, input tables,
// output columns, joins, WHERE, GROUP BY, HAVING, ORDER BY), tied by
// ObjectId to the query's entry in MSysObjects.

// Numbered as MSysObjects' Flags carry them (bits 4 to 7).
enum class query_kind {
    select = 0x00,
    crosstab = 0x10,
    delete_rows = 0x20,
    update = 0x30,
    append = 0x40,
    make_table = 0x50,
    data_definition = 0x60,
    pass_through = 0x70,
    union_select = 0x80,
    unknown = 0xFF,  // a kind this reader does not know (bulk pass-through, procedures)
};

// "select", "crosstab", "delete", "update", "append", "make-table",
// "data-definition", "pass-through", "union", "unknown".
std::string_view query_kind_name(query_kind k);

// MSysQueries' Attribute column.
enum class query_attribute : std::uint8_t {
    start = 0,
    kind = 1,         // flag: the kind (1 select ... 9 union); name1: the target table; expression: DDL or pass-through text
    parameter = 2,    // name1: its name; flag: its type; extra: a text's size
    flags = 3,        // flag: select_flags; name1: TOP's count
    remote_database = 4,  // name1: the path; expression: its type ("dBASE IV;")
    input = 5,        // name1: a table or query; name2: its alias; expression: a union's part
    column = 6,       // expression: the value; name1: its alias; name2: an action query's target column
    join = 7,         // name1, name2: the tables joined; expression: ON; flag: 1 inner, 2 left, 3 right
    where = 8,
    group_by = 9,
    having = 10,
    order_by = 11,    // expression; name1 "D" for descending
    end = 255,
};

// Bits of the flags row's flag.
namespace select_flags {
constexpr std::int32_t all_columns = 0x01;  // SELECT *
constexpr std::int32_t distinct = 0x02;
constexpr std::int32_t owner_access = 0x04;
constexpr std::int32_t distinct_row = 0x08;
constexpr std::int32_t top = 0x10;
constexpr std::int32_t percent = 0x20;
} // namespace select_flags

// One row of MSysQueries; a column that is NULL is empty (texts) or absent.
struct query_row {
    std::uint8_t attribute = 0;  // a query_attribute, or another number the file holds
    std::string name1;
    std::string name2;
    std::string expression;
    std::optional<std::int32_t> flag;
    std::optional<std::int32_t> extra;  // LvExtra; Jet 3 has no such column
};

struct saved_query {
    std::string name;       // UTF-8
    query_kind kind = query_kind::select;
    std::int32_t object_id = 0;
    std::uint32_t object_flags = 0;  // MSysObjects' Flags
    bool system = false;    // a form's or report's record source ("~sq_...")
    std::vector<query_row> rows;  // in MSysQueries' order

    std::vector<const query_row*> rows_of(query_attribute a) const;
    // Whether the query takes parameters (PARAMETERS).
    bool has_parameters() const;
};

// The queries in MSysObjects' order; none if the file has no MSysQueries.
// Throws jet::error (damaged) if MSysQueries lacks one of its columns.
std::vector<saved_query> read_queries(const database& db);

// The query's SQL as Access's SQL view shows it: each clause on a line of
// its own (lines end in LF), ending with ';'; data-definition and
// pass-through queries as their stored text. Throws jet::error (damaged),
// naming the query, for rows that do not make a query (a join of an
// unknown type, a union without its parts, an unknown kind).
std::string access_sql(const saved_query& q);

// A name as Access writes it in SQL: in brackets if it holds anything but
// letters, digits and '_' (or is already in brackets).
std::string access_name(std::string_view name);

} // namespace jet
