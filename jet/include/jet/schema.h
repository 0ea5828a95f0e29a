#pragma once

#include <string>
#include <vector>

namespace jet {

// What a table definition and MSysRelationships say about keys, as plain
// data (database::table_indexes, database::relationships).

struct index_column {
    std::string name;  // UTF-8, as the table names the column
    bool ascending = true;
};

struct index_def {
    std::string name;  // UTF-8; "PrimaryKey" for Access's own
    std::vector<index_column> columns;
    bool primary_key = false;
    bool unique = false;
    bool ignore_nulls = false;  // rows whose key is NULL are left out of the index
    bool required = false;      // the key may not be NULL
    // The index Access keeps for an enforced relationship. It may share its
    // entries with another index over the same columns (shared is then true).
    bool foreign_key = false;
    bool shared = false;
};

// One relationship: the rows of table whose columns hold the values of
// referenced_table's referenced_columns, pair by pair.
struct relationship {
    std::string name;
    std::string table;  // the referencing ("many") side
    std::vector<std::string> columns;
    std::string referenced_table;  // the referenced ("one") side
    std::vector<std::string> referenced_columns;
    bool enforced = true;       // Access enforces referential integrity
    bool one_to_one = false;
    bool cascade_updates = false;
    bool cascade_deletes = false;
    bool cascade_null = false;  // deleting the referenced row sets the columns to NULL
};

// A table whose rows live outside this file, as MSysObjects names it: in
// another file that Jet opens itself (an Access database, or another
// format through its ISAM driver) or in an ODBC data source.
struct linked_table {
    std::string name;          // its name here (UTF-8)
    bool odbc = false;         // an ODBC source (MSysObjects type 4), else a file (type 6)
    std::string database;      // a file's path (Database)
    std::string connect;       // ODBC: "ODBC;DSN=...;"; a file: its driver ("Excel 8.0;..."), or none for Access
    std::string foreign_name;  // its name in the source (ForeignName)
};

// What a linked table's data is, in a word: "odbc", "access", or a
// file's driver as Connect names it ("Excel 8.0", "dBASE IV").
std::string linked_kind(const linked_table& t);
// Where its rows live: a file's path, or the ODBC connection string with
// its password (PWD=...) as "PWD=***", so that no listing or message shows
// it.
std::string linked_location(const linked_table& t);
// The same in words: "the Access database C:\data\orders.mdb, table
// Orders", "the ODBC source ODBC;DSN=sales;PWD=***, table dbo.Orders".
std::string linked_source(const linked_table& t);

} // namespace jet
