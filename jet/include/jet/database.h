#pragma once

#include "jet/complex.h"
#include "jet/error.h"
#include "jet/options.h"
#include "jet/properties.h"
#include "jet/row_batch.h"
#include "jet/row_cursor.h"
#include "jet/schema.h"
#include "jet/table.h"
#include "jet/table_data.h"
#include "jet/types.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace jet {

struct saved_query;

namespace detail {
struct database_impl;
}

// A Jet 3, Jet 4 or ACE (Access 2007 and later) database file, opened read-only and without any lock, so
// that other programs may go on reading and writing it.
//
// A database object and its cursors may be used by one thread at a time; the
// cursors share the open file with the database and keep it alive. A scan
// runs threads of its own, each reading the file through a cache of its own.
class database {
public:
    // Throws jet::error for a missing, unreadable or damaged file, an ACE
    // file encrypted in a way that is not supported (standard or extensible
    // encryption), or a missing or wrong password. An encrypted ACE file's
    // keys are derived once, here; its pages are decrypted as they are read.
    // The options are consumed: their password is cleansed before open
    // returns or throws, so that no copy of it outlives the open.
    static database open(const std::filesystem::path& path, open_options&& options = {});

    database(database&&) noexcept;
    database& operator=(database&&) noexcept;
    ~database();

    const std::filesystem::path& path() const;
    file_format format() const;

    // Names of the tables in the catalog, in catalog order. User tables only
    // unless include_system.
    std::vector<std::string> table_names(bool include_system = false) const;

    // The table of that name, matched case-insensitively, its definition
    // read: what a program asks of one table it asks of this. Throws
    // jet::error naming the table if there is none of that name.
    jet::table table(std::string_view name) const;

    // The tables linked to another file or an ODBC source, in catalog
    // order; table_names lists none of them, and table() of one throws
    // jet::error (kind linked_table) saying where its rows are.
    std::vector<linked_table> linked_tables() const;

    // The same as table(name)'s; each call looks the table up again. Table
    // names are matched case-insensitively. Throws jet::error naming the
    // table if there is none of that name.
    std::vector<column> table_columns(std::string_view table) const;
    row_cursor open_table(std::string_view table) const;

    // The number of rows the table's definition records, which Access
    // keeps up to date; for progress, not for trust.
    std::uint64_t stored_row_count(std::string_view table) const;
    // The table's indexes, in the order of its definition.
    std::vector<index_def> table_indexes(std::string_view table) const;
    // Per column (in table_columns' order): whether Access requires a value
    // (the column's Required property). Columns of a primary key, and
    // Boolean columns, which cannot hold NULL, are not marked here.
    std::vector<bool> required_columns(std::string_view table) const;
    // What Access keeps of the table and its columns beyond their
    // definition (MSysObjects.LvProp): descriptions, captions, defaults,
    // validation rules, formats, input masks, lookups, a calculated
    // column's expression and result type. Throws jet::error (damaged) for
    // a property blob that is damaged or of an unknown form.
    jet::table_properties table_properties(std::string_view table) const;
    // The relationships of MSysRelationships, in its order, whether or not
    // Access enforces them; none if the file has no such table.
    std::vector<relationship> relationships() const;

    // Every row of the table, in batches decoded on worker threads and
    // handed to the consumer in the table's order (see batch_consumer).
    // Throws what open_table throws; damage found part way is thrown once the
    // batches before it, and the damaged batch's rows before the damage, have
    // been handed over: the same error, whatever the number of threads.
    void scan_table(std::string_view table, batch_consumer& consumer, const scan_options& options = {}) const;
    // The whole table, read through scan_table.
    table_data read_table(std::string_view table, const scan_options& options = {}) const;

    // The values of a complex column (ACE): attachments, multi-valued
    // fields, version histories, read from the hidden table that holds
    // them. Throws jet::error for a column that is missing or not complex,
    // and (kind damaged) for damage in the system tables, the hidden table
    // or an attachment's data.
    complex_values complex_column(std::string_view table, std::string_view column) const;

private:
    friend std::vector<saved_query> read_queries(const database& db);
    explicit database(std::shared_ptr<detail::database_impl> impl);
    std::shared_ptr<detail::database_impl> impl_;
};

} // namespace jet
