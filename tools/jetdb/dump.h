#pragma once

#include "access_sql.h"
#include "csv.h"

#include "jet/options.h"

#include <filesystem>

namespace jetdb {

struct dump_request {
    sql_dialect dialect = sql_dialect::postgres;  // postgres or mysql
    unsigned threads = 0;                         // decoding threads; 0: one per processor
};

// The user tables of file as one SQL script for psql or the mariadb client,
// in the shape of pg_dump and mysqldump: the tables, their rows inline
// (COPY ... FROM stdin; multi-row INSERTs), then the keys, AutoNumbers,
// indexes, foreign keys and checks, and last the select queries as views
// (the other queries as comments), all in one transaction that commits
// last. Throws (jet::error, output_error) on any failure, having written no
// COMMIT: what went out loads nothing. PostgreSQL's script stops at its
// first error (ON_ERROR_STOP), but for a view the server refuses, which
// is left out. MySQL commits each CREATE TABLE on its own, so for it every
// table is read whole before the first line goes out: damage leaves the
// output empty.
// The user's saved queries and how many of them the script makes views,
// each in a guard that leaves it out if the server refuses it; the rest
// are comments with their Access SQL and the reason.
struct dump_made {
    std::size_t queries = 0;
    std::size_t views = 0;
};

dump_made write_dump(const std::filesystem::path& file, jet::open_options&& options, const dump_request& request,
                     byte_sink& out);

} // namespace jetdb
