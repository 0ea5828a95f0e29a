#pragma once

#include "access_sql.h"
#include "csv.h"

#include "jet/database.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace jetdb {

// Each command throws (jet::error, output_error, std::runtime_error) with a
// message that names the file; nothing reaches out before the checks that
// can fail early have passed. The commands that open a file take its
// options by move and hand them on to jet::database::open, which cleanses
// the password: the keys are derived, and the password is needed no more.

// The user tables, and the system tables too if include_system, in catalog
// order.
void list_tables(const std::filesystem::path& file, jet::open_options&& options, byte_sink& out,
                 bool include_system = false);

// The linked tables, one a line: name, kind (jet::linked_kind), where the
// rows are (jet::linked_location) and their name there, separated by tabs.
void list_linked_tables(const std::filesystem::path& file, jet::open_options&& options, byte_sink& out);

// Rows go out as they are read, formatted on threads (0: one per processor
// the process may run on) and written in the table's order; the output is
// the same whatever the number. Damage found after some rows have gone out
// leaves the completed rows written and throws; damage found before the
// first row leaves the output empty.
enum class export_format { csv, jsonl };
void export_table(const std::filesystem::path& file, std::string_view table,
                  jet::open_options&& options, byte_sink& out, unsigned threads = 0,
                  export_format format = export_format::csv);

// A table's indexes, one a line: name, columns, flags (see --help).
void list_indexes(const std::filesystem::path& file, std::string_view table, jet::open_options&& options,
                  byte_sink& out);
// The relationships of MSysRelationships, one a line (see --help).
void list_relations(const std::filesystem::path& file, jet::open_options&& options, byte_sink& out);

struct schema_request {
    sql_dialect dialect = sql_dialect::sqlite;
    bool tables = true;       // the CREATE TABLE statements
    bool constraints = true;  // indexes, foreign keys, conversions
};
void print_schema(const std::filesystem::path& file, jet::open_options&& options, const schema_request& request,
                  byte_sink& out);

struct demo_request {
    std::size_t rows = 0;  // 0: the default couple of dozen messages
    std::uint64_t seed = 1;
    bool force = false;
    jet::secret_string password;
};

void make_demo(const std::filesystem::path& file, demo_request&& request);

} // namespace jetdb
