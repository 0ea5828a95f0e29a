#pragma once

#include "jet/database.h"

#include <string>
#include <string_view>
#include <vector>

namespace jetdb {

// The tables of a database as SQL for SQLite or PostgreSQL: one home for
// the type mapping and the quoting of names, which `jetdb schema` prints
// and `jetdb sqlite` executes.

enum class sql_dialect { sqlite, postgres };

// A complex column's items (attachments, multi-valued fields, version
// histories) as SQLite gets them: a table of their own, each item a row
// keyed by the key the parent row holds in that column. The items' table
// names the key as the column is named (COLUMN) and each part COLUMN_part
// (COLUMN_name, COLUMN_value, ...), which no other column's name can equal.
struct complex_table {
    std::size_t column = 0;  // the parent's complex column
    std::string name;        // the items' table: "TABLE_COLUMN", made unique
    jet::complex_values values;
};

struct table_schema {
    std::string name;
    std::vector<jet::column> columns;
    std::vector<bool> not_null;  // Required, a primary key's column, or Boolean
    std::vector<jet::index_def> indexes;
    std::vector<complex_table> complex;
};

struct database_schema {
    std::vector<table_schema> tables;  // the user tables, in catalog order
    std::vector<jet::relationship> relationships;  // all of MSysRelationships
};

database_schema read_schema(const jet::database& db);

// A name in double quotes, inner double quotes doubled: the form both
// dialects take for any name, reserved words, spaces and umlauts included.
std::string quote_name(std::string_view name);

std::string column_type_sql(const jet::column& c, sql_dialect d);

// The parts of the schema in the order they must run. For PostgreSQL the
// tables come first, so that `jetdb export`'s CSV can be loaded with \copy
// before the constraints; Binary and OLE columns then arrive as its hex
// text and become bytea in the constraints part. SQLite takes a table's
// foreign keys in its CREATE TABLE, which SQLite checks only when asked.
// SQLite keeps a complex column's key in the column and its items in a
// table of their own (complex_table); PostgreSQL keeps the column as jsonb,
// which export's CSV gives it.
struct schema_sql {
    std::vector<std::string> tables;       // CREATE TABLE, with the primary key
    std::vector<std::string> constraints;  // indexes, foreign keys, bytea conversions
    std::vector<std::string> notes;        // relationships left out, and why
};
schema_sql make_schema_sql(const database_schema& s, sql_dialect d);

// The whole script as `jetdb schema` prints it: the notes as comments, then
// each statement followed by ";\n".
std::string schema_script(const schema_sql& sql, bool tables, bool constraints);

} // namespace jetdb
