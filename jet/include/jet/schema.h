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

} // namespace jet
