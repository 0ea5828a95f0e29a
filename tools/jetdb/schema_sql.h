#pragma once

#include "access_sql.h"

#include "jet/database.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jetdb {

// The tables of a database as SQL for SQLite, PostgreSQL or MySQL
// (MariaDB): one home for the type mapping, the keys and what Access's
// properties carry (AutoNumber, Text sizes, descriptions, defaults,
// validation rules), which `jetdb schema` prints and `jetdb sqlite` and
// `jetdb dump` execute.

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
    jet::table_properties properties;
    std::vector<complex_table> complex;
    std::optional<jet::table> source;  // the table read, when read_schema read it
};

struct database_schema {
    bool jet3 = false;  // Text sizes count bytes, not pairs of them
    std::vector<table_schema> tables;  // the user tables, in catalog order
    std::vector<jet::relationship> relationships;  // all of MSysRelationships
    std::vector<jet::linked_table> linked;         // not converted: their rows are elsewhere
};

database_schema read_schema(const jet::database& db);
// Whether the name is a table's of s or one of its complex columns' tables
// of items, case aside: a table added beside them must take another.
bool names_a_table(const database_schema& s, std::string_view name);

// A Text column's size in characters.
std::size_t text_chars(const jet::column& c, bool jet3);
std::string column_type_sql(const jet::column& c, sql_dialect d, bool jet3 = false);

struct schema_options {
    sql_dialect dialect = sql_dialect::sqlite;
    // PostgreSQL, for export's CSV loaded with \copy between the parts:
    // Binary and OLE columns are text (export's hex) in the tables part and
    // become bytea in the constraints part.
    bool binary_as_hex = false;
};

// The parts of the schema in the order they must run: the tables, then
// (after the data) everything that checks or indexes rows. SQLite takes a
// table's keys, foreign keys and checks in its CREATE TABLE (a load runs
// with the checks off); SQLite keeps a complex column's key in the column
// and its items in a table of their own (complex_table); PostgreSQL and
// MySQL keep the column as JSON.
struct schema_sql {
    std::vector<std::string> tables;       // CREATE TABLE, and comments
    std::vector<std::string> constraints;  // conversions, keys, AutoNumbers, indexes, foreign keys, checks
    std::vector<std::string> views;        // after every table and key a view may use; whole parts of a script
    std::vector<std::string> notes;        // what is left out (relationships, linked tables, rules), and why
};
schema_sql make_schema_sql(const database_schema& s, const schema_options& options);

// What a MySQL script sets first: names in double quotes and literals
// without backslash escapes (as quote_name and quote_literal write them),
// strict errors, an AutoNumber's 0 kept, and MariaDB's CHECKs added
// without testing the rows already there.
std::string mysql_session_sql();
// The note on a linked table that a conversion leaves out.
std::string linked_note(const jet::linked_table& l);

// The whole script as `jetdb schema` prints it: the notes as comments, then
// each statement followed by ";\n".
std::string schema_script(const schema_sql& sql, sql_dialect d, bool tables, bool constraints);

} // namespace jetdb
